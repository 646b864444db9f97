// Reads JSON lines {"input": text, "base": text or absent} and prints, per line, the parsed URL's
// parts as JSON, or {"failure": true}. Driven by url_differential.mjs.
#include <iostream>
#include <string>

#include "../base/json.h"
#include "url.h"

using corvina::Json;

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    Json call = Json::parse(line);
    std::optional<corvina::net::Url> base;
    if (call.contains("base")) {
      auto parsed = corvina::net::parse_url(call["base"].get<std::string>());
      if (parsed.ok()) base = std::move(parsed.value());
    }
    auto url = corvina::net::parse_url(call["input"].get<std::string>(), base ? &*base : nullptr);
    Json out;
    if (!url.ok()) {
      out = {{"failure", true}};
    } else {
      out = {{"href", url->href()},       {"protocol", url->scheme + ":"},
             {"username", url->username}, {"password", url->password},
             {"host", url->host},         {"port", url->port ? std::to_string(*url->port) : ""},
             {"pathname", url->path()}};
    }
    std::cout << out.dump() << "\n" << std::flush;
  }
}
