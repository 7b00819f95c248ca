#include "support/FakeTidewellSuite.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <stdexcept>

namespace quenby::testing {

namespace {

using Json = FakeTidewellSuite::Json;

const char* const kRedirect = "http://127.0.0.1:52736/connectors/tidewell/callback";

ScriptedReply jsonReply(int status, const Json& body) { return ScriptedReply::json(status, body.dump()); }

ScriptedReply failure(int status, int code) { return jsonReply(status, {{"code", code}, {"msg", "refused"}}); }

ScriptedReply dataReply(const Json& data) { return jsonReply(200, {{"code", 0}, {"msg", "success"}, {"data", data}}); }

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

FakeTidewellSuite::FakeTidewellSuite(TestHttpsServer::Mode mode) : server_(mode) {
    server_.respond([this](const RecordedRequest& request) { return answer(request); });
}

std::string FakeTidewellSuite::host() const { return "127.0.0.1:" + std::to_string(server_.port()); }

std::string FakeTidewellSuite::authorityFile() { return testCertificateFiles().authority.string(); }

std::string FakeTidewellSuite::challengeFor(const std::string& verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    unsigned char encoded[64] = {};
    const int length = EVP_EncodeBlock(encoded, digest, sizeof digest);
    std::string text(reinterpret_cast<const char*>(encoded), static_cast<size_t>(length));
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

void FakeTidewellSuite::registerApp(const std::string& appID, const std::string& appSecret) {
    std::lock_guard lock(mutex_);
    appID_ = appID;
    appSecret_ = appSecret;
}

std::string FakeTidewellSuite::approve(const std::string& challenge) {
    std::lock_guard lock(mutex_);
    const std::string code = "code-" + std::to_string(++issued_);
    pendingCodes_[code] = challenge;
    return code;
}

void FakeTidewellSuite::setTokenTerms(TokenTerms terms) {
    std::lock_guard lock(mutex_);
    terms_ = std::move(terms);
}

void FakeTidewellSuite::issueAccessToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    accessTokens_.insert(token);
}

void FakeTidewellSuite::setUser(Json data) {
    std::lock_guard lock(mutex_);
    user_ = std::move(data);
}

std::vector<Json> FakeTidewellSuite::paged(std::vector<Json> items, std::size_t pageSize, const char* listName,
                                           const char* tokenPrefix) {
    std::vector<Json> pages;
    size_t start = 0;
    do {
        const size_t end = std::min(items.size(), start + pageSize);
        Json page = {{listName, Json(std::vector<Json>(items.begin() + static_cast<long>(start),
                                                       items.begin() + static_cast<long>(end)))},
                     {"has_more", end < items.size()}};
        if (end < items.size()) page["page_token"] = std::string(tokenPrefix) + std::to_string(pages.size() + 2);
        pages.push_back(std::move(page));
        start = end;
    } while (start < items.size());
    return pages;
}

void FakeTidewellSuite::setCalendars(std::vector<Json> entries, std::size_t pageSize) {
    setCalendarPages(paged(std::move(entries), pageSize, "calendar_list", "cal-"));
}

void FakeTidewellSuite::setCalendarPages(std::vector<Json> pages) {
    std::lock_guard lock(mutex_);
    calendarPages_ = std::move(pages);
}

void FakeTidewellSuite::setInstances(const std::string& calendarID, Json data) {
    std::lock_guard lock(mutex_);
    instances_[calendarID] = std::move(data);
}

void FakeTidewellSuite::setTasks(std::vector<Json> items, std::size_t pageSize) {
    setTaskPages(paged(std::move(items), pageSize, "items", "task-"));
}

void FakeTidewellSuite::setTaskPages(std::vector<Json> pages) {
    std::lock_guard lock(mutex_);
    taskPages_ = std::move(pages);
}

ScriptedReply FakeTidewellSuite::grant(const std::string& scope) {
    const std::string access = "access-" + std::to_string(++issued_);
    accessTokens_.insert(access);
    Json reply = {{"code", 0}, {"access_token", access}, {"token_type", "Bearer"}};
    if (!terms_.expiresIn.is_null()) reply["expires_in"] = terms_.expiresIn;
    const std::string granted = terms_.grantedScope.value_or(scope);
    reply["scope"] = granted;
    if (terms_.issuesRefreshToken) {
        const std::string refresh = "refresh-" + std::to_string(++issued_);
        refreshTokens_[refresh] = granted;
        reply["refresh_token"] = refresh;
        if (!terms_.refreshExpiresIn.is_null()) reply["refresh_token_expires_in"] = terms_.refreshExpiresIn;
    }
    return jsonReply(200, reply);
}

ScriptedReply FakeTidewellSuite::token(const RecordedRequest& request) {
    if (request.header("Content-Type") != std::optional<std::string>("application/json")) return failure(400, 20001);
    const Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) return failure(400, 20001);
    for (const auto& [name, value] : body.items()) {
        if (!value.is_string()) return failure(400, 20001);
    }
    const auto field = [&](const char* name) { return body.value(name, std::string()); };
    if (appID_.empty() || field("client_id") != appID_ || field("client_secret") != appSecret_) {
        return failure(400, 20002);
    }
    if (field("grant_type") == "authorization_code") {
        const auto pending = pendingCodes_.find(field("code"));
        if (pending == pendingCodes_.end()) return failure(400, 20003);
        const std::string challenge = pending->second;
        pendingCodes_.erase(pending);  // a code is good for one exchange, right or wrong
        if (field("redirect_uri") != kRedirect) return failure(400, 20003);
        if (challengeFor(field("code_verifier")) != challenge) return failure(400, 20003);
        return grant(field("scope"));
    }
    if (field("grant_type") == "refresh_token") {
        const auto known = refreshTokens_.find(field("refresh_token"));
        if (known == refreshTokens_.end()) return failure(400, 20026);
        const std::string scope = known->second;
        refreshTokens_.erase(known);
        return grant(scope);
    }
    return failure(400, 20001);
}

std::optional<ScriptedReply> FakeTidewellSuite::answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const size_t mark = request.target.find('?');
    const std::string path = request.target.substr(0, mark);
    std::map<std::string, std::string> query;
    if (mark != std::string::npos) {
        for (const std::string& pair : split(request.target.substr(mark + 1), '&')) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos) return failure(400, 99992402);
            query[percentDecoded(pair.substr(0, equals))] = percentDecoded(pair.substr(equals + 1));
        }
    }
    if (request.method == "POST" && path == "/oauth/v3/token") return token(request);
    if (request.method != "GET") return std::nullopt;

    const std::optional<std::string> authorization = request.header("Authorization");
    const std::string bearer = "Bearer ";
    if (!authorization || authorization->rfind(bearer, 0) != 0 ||
        accessTokens_.count(authorization->substr(bearer.size())) == 0) {
        return failure(401, 99991663);
    }

    std::vector<std::string> segments = split(path, '/');
    for (auto& segment : segments) segment = percentDecoded(segment);
    const auto is = [&](std::initializer_list<const char*> expected) {
        if (segments.size() != expected.size() + 1 || !segments[0].empty()) return false;
        size_t i = 1;
        for (const char* part : expected) {
            if (part != nullptr && segments[i] != part) return false;
            ++i;
        }
        return true;
    };
    // Pages are served in turn: a request without a token starts the listing again.
    const auto page = [&](const std::vector<Json>& pages, size_t& next) -> ScriptedReply {
        if (query.count("page_token") == 0) next = 0;
        if (next >= pages.size()) return failure(400, 99992402);
        return dataReply(pages[next++]);
    };

    if (is({"open-apis", "authen", "v1", "user_info"})) return dataReply(user_);
    if (is({"open-apis", "calendar", "v4", "calendars"})) {
        if (query["page_size"] != "100") return failure(400, 99992402);
        return page(calendarPages_, calendarPage_);
    }
    if (is({"open-apis", "calendar", "v4", "calendars", nullptr, "events", "instance_view"})) {
        if (query.count("start_time") == 0 || query.count("end_time") == 0) return failure(400, 99992402);
        const auto found = instances_.find(segments[5]);
        if (found == instances_.end()) return failure(404, 191002);
        return dataReply(found->second);
    }
    if (is({"open-apis", "task", "v2", "tasks"})) {
        if (query["page_size"] != "100" || query["type"] != "my_tasks") return failure(400, 99992402);
        return page(taskPages_, taskPage_);
    }
    return std::nullopt;
}

}  // namespace quenby::testing
