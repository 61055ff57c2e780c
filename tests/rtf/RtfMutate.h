#pragma once
// Random damage to RTF text, as a broken file or a hostile note would carry it.
#include <random>
#include <string>

namespace rtftest {

inline std::string Mutate(const std::string& in, std::mt19937& rng)
{
    static const char* const kFragments[] = {
        "{", "}", "\\", "\\'", "\\'zz", "\\'f", "\\u", "\\u-", "\\u-10179", "\\u-8704?", "\\uc9", "\\uc0", "\\bin",
        "\\bin99999999 ", "\\bin-3 ", "\\*", "{\\*\\x ", "\\par", "\\line", "\\pard\\qc", "{\\fonttbl", "{\\colortbl;",
        "\\f99999", "\\f-1", "\\cf99", "\\fs0", "\\fs-5", "\\fcharset128", "\\ansicpg65001", "\\ansicpg1", "\\cpg932",
        "{\\field{\\*\\fldinst HYPERLINK \"", "{\\fldrslt ", "{\\upr", "{\\*\\ud", "\\v", "\\plain", "\\red999",
        "\x80", "\xff", "\x00", "\r\n", "\\\r", "{{{{{{{{", "}}}}}}}}",
    };
    std::string s = in;
    std::uniform_int_distribution<int> op(0, 6);
    int rounds = 1 + static_cast<int>(rng() % 8);
    for (int r = 0; r < rounds; ++r) {
        size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (op(rng)) {
        case 0: // flip a byte
            if (!s.empty())
                s[rng() % s.size()] = static_cast<char>(rng() & 0xFF);
            break;
        case 1: // insert a fragment
            s.insert(pos, kFragments[rng() % (sizeof(kFragments) / sizeof(kFragments[0]))]);
            break;
        case 2: // delete a span
            if (!s.empty())
                s.erase(pos > 0 ? pos - 1 : 0, 1 + rng() % 16);
            break;
        case 3: // truncate
            s.resize(pos);
            break;
        case 4: { // duplicate a span
            if (s.empty())
                break;
            size_t from = rng() % s.size();
            size_t len = 1 + rng() % 64;
            std::string span = s.substr(from, len);
            s.insert(pos, span);
            break;
        }
        case 5: // deep nesting
            s.insert(pos, std::string(1 + rng() % 400, '{'));
            break;
        default: // random digits after a control word
            s.insert(pos, std::to_string(static_cast<long long>(rng()) * ((rng() & 1) ? -1 : 1)));
            break;
        }
    }
    return s;
}

} // namespace rtftest
