#pragma once

#include <string>
#include <string_view>

// WebDAV answers a hostile server might send, for the sync's reader of them: its tests and
// its benchmark.
namespace test_support {

inline std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// A multistatus answer of one response whose display name holds `name`, under `doctype`.
inline std::string davAnswer(std::string_view doctype, std::string_view name) {
  return std::string(R"(<?xml version="1.0" encoding="utf-8"?>)") + std::string(doctype) +
         R"(<d:multistatus xmlns:d="DAV:"><d:response><d:href>/c/</d:href><d:propstat>)"
         R"(<d:prop><d:displayname>)" +
         std::string(name) +
         R"(</d:displayname></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>)"
         R"(</d:response></d:multistatus>)";
}

// A DOCTYPE whose entity l10 would grow to 10^10 bytes: each of l1 ... l10 names the one
// before it ten times.
inline std::string nestedEntities() {
  std::string nested = "<!DOCTYPE d:multistatus [<!ENTITY l0 \"ha\">";
  for (int i = 1; i <= 10; ++i)
    nested += "<!ENTITY l" + std::to_string(i) + " \"" +
              repeated("&l" + std::to_string(i - 1) + ";", 10) + "\">";
  return nested + "]>";
}

// A DOCTYPE whose entity w holds 100 kB: named 10,000 times, it would make 1 GB.
inline std::string wideEntity() {
  return "<!DOCTYPE d:multistatus [<!ENTITY w \"" + std::string(100'000, 'w') + "\">]>";
}

}  // namespace test_support
