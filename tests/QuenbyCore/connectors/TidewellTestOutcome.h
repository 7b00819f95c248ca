#pragma once

// What a call of the Tidewell client threw, as one comparable text.

#include <string>

#include "QuenbyCore/connectors/ConnectorState.h"
#include "QuenbyCore/foundation/HttpClient.h"
#include "QuenbyCore/foundation/Json.h"

namespace quenby::tidewell_test {

// "none", "authorization", "invalidResponse", "message:<text>",
// "transport:<kind>" or "decoding".
template <class Call>
std::string outcome(Call call) {
    try {
        call();
    } catch (const ConnectorError& error) {
        switch (error.errorCase()) {
        case ConnectorError::Case::authorization: return "authorization";
        case ConnectorError::Case::invalidResponse: return "invalidResponse";
        case ConnectorError::Case::message: return std::string("message:") + error.what();
        default: return "other connector error";
        }
    } catch (const HttpTransportError& error) {
        switch (error.kind()) {
        case HttpTransportError::Kind::cancelled: return "transport:cancelled";
        case HttpTransportError::Kind::tls: return "transport:tls";
        default: return "transport:other";
        }
    } catch (const DecodingError&) {
        return "decoding";
    }
    return "none";
}

// One page of a listing: its items under `listName`, the more flag and, when
// given, the next page's token.
inline Json listPage(const char* listName, Json items, Json more, Json pageToken = nullptr) {
    Json data = {{listName, std::move(items)}, {"has_more", std::move(more)}};
    if (!pageToken.is_null()) data["page_token"] = std::move(pageToken);
    return data;
}

}  // namespace quenby::tidewell_test
