// Test-only seams, compiled only into builds configured with CORVINA_TEST_SEAMS. They let tests run
// real TLS servers on 127.0.0.1 under the approved names. Each value is read from the environment
// at the moment it is needed, so a test may change it between calls.
#pragma once

#ifdef CORVINA_TEST_SEAMS

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::net {

// CORVINA_TEST_RESOLVE: comma-separated curl connect-to entries, "host:port:address:port".
std::vector<std::string> test_seams_connect_to();
// CORVINA_TEST_CA: a PEM file of extra trust anchors.
std::optional<std::string> test_seams_ca_file();
// CORVINA_TEST_PUBLIC_ADDRESSES: comma-separated addresses that the connected-address test treats as public.
bool test_seams_public_address(std::string_view address);
// CORVINA_TEST_FETCH_TIMEOUT_MS: the public fetch's time limit.
std::optional<std::chrono::milliseconds> test_seams_fetch_timeout();
// CORVINA_TEST_STALL_MS: how long a transfer may move no byte before it fails.
std::optional<std::chrono::milliseconds> test_seams_stall_limit();

}  // namespace corvina::net

#endif
