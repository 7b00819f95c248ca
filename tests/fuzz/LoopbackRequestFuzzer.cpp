// libFuzzer target over the loopback listener's request reader. The input is
// a request head as a browser or another local program may send it. Whatever
// the reader makes of it, the head written again from its pieces (request
// line, path and query percent-encoded again, headers as "name: value")
// reads back to the same request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "QuenbyCore/foundation/LoopbackHttpListener.h"
#include "QuenbyCore/foundation/PercentEncoding.h"
#include "tests/fuzz/FuzzRoundTrip.h"

namespace {

using namespace quenby;
using fuzz::check;

// The path with each segment percent-encoded, "/" kept between them.
std::string encodedPath(const std::string& path) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        out += percentEncode(std::string_view(path).substr(start, slash - start));
        if (slash == std::string::npos) return out;
        out += '/';
        start = slash + 1;
    }
}

std::string head(const LoopbackHttpRequest& request, const std::string& target) {
    std::string out = request.method + " " + target + " " + request.version + "\r\n";
    for (const auto& [name, value] : request.headers) out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const LoopbackHttpRequest request = LoopbackHttpRequest::parse(text);
    if (request.method.empty()) return 0;  // no three-piece request line: nothing is served

    const LoopbackHttpRequest again = LoopbackHttpRequest::parse(head(request, request.target));
    check(again.method == request.method && again.target == request.target && again.version == request.version);
    check(again.path == request.path && again.query == request.query && again.headers == request.headers);

    if (request.path) {
        check(text::isValidUTF8(*request.path));
        std::string target = encodedPath(*request.path);
        for (size_t i = 0; i < request.query.size(); ++i) {
            const LoopbackQueryItem& item = request.query[i];
            target += (i == 0 ? "?" : "&") + percentEncode(item.name);
            if (item.value) target += "=" + percentEncode(*item.value);
        }
        const LoopbackHttpRequest rebuilt = LoopbackHttpRequest::parse(head(request, target));
        check(rebuilt.path == request.path && rebuilt.query == request.query);
    }
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeedsIfAsked({
        {0,
         "GET /connectors/tidewell/callback?code=abc%20d&state=x&flag&=v HTTP/1.1\r\nHost: 127.0.0.1:52736\r\n"
         "Accept:  */* \r\n\r\n",
         false},
        {0, "POST /hand-off/%E4%B8%AD/a%2Fb#top HTTP/1.1\r\nContent-Length: 0\r\nbad line\r\n\r\n", false},
    });
    return 0;
}
