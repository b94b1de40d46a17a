// SPDX-License-Identifier: MIT
// TryStrToInt against an oracle built on std::from_chars, which shares none of its code:
// leading spaces, then [+-]decimal in int range, or $/x/X/0x/0X and hex digits up to 32 bits.
#include "core/StrToInt.h"

#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<int> oracle(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    std::string rest;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j].unicode() > 0x7F)
            return std::nullopt; // every accepted character is ASCII
        rest += static_cast<char>(text[j].unicode());
    }
    if (rest.empty())
        return std::nullopt;

    std::string body;
    int base = 10;
    bool negative = false;
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        base = 16;
        body = rest.substr(1);
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        body = rest.substr(2);
    } else {
        negative = rest[0] == '-';
        body = rest[0] == '+' || rest[0] == '-' ? rest.substr(1) : rest;
    }
    // from_chars reads a "-" for signed types and never a "+"; only digits may remain here.
    if (body.empty() || body[0] == '+' || body[0] == '-')
        return std::nullopt;

    std::uint64_t value = 0;
    const char* end = body.data() + body.size();
    const auto [ptr, ec] = std::from_chars(body.data(), end, value, base);
    if (ptr != end || ec != std::errc())
        return std::nullopt;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    if (value > limit)
        return std::nullopt;
    if (negative)
        return static_cast<int>(-static_cast<std::int64_t>(value));
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<int> got = TryStrToInt(text);
    if (got != oracle(text))
        std::abort();
    return 0;
}
