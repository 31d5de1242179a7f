#pragma once
// The texts the user sees when a maker-service request fails. The three network
// texts double as identifiers: the session refresh and the interface recognise
// a network failure by them, so they must not be reworded.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_error.h"

namespace vextral::maker {

std::string status_error_message(std::uint16_t status);
std::string invalid_response_message();
std::string network_error_message(const net::HttpError& error);

// True for a text that begins with one of the three network texts' openings.
bool is_network_failure(std::string_view error_text);

}  // namespace vextral::maker
