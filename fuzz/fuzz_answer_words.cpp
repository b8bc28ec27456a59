// Answers written into either file and read back: any text a field gives
// (codes 32 to 254, at most 80, no blank at its end), written as a word of
// one kind, reads back as a text that writes the same word, and as the
// text itself wherever the writer makes one word of one text only (all
// but a modem command, where chat's escapes are kept as typed).  Any
// bytes at all, read as a word, stay within the room given.
//
// Input: a byte choosing the kind of word (its value modulo 5), then the
// text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/check.h"
#include "setup/setup.h"

namespace {

std::string written(const std::string &text, int kind) {
    char *buf = nullptr;
    std::size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    if (!f)
        std::abort();
    put_word(f, "", text.c_str(), kind);
    std::fclose(f);
    std::string word(buf, size);
    std::free(buf);
    return word;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    static const int kinds[] = {WORD_VALUE, WORD_VALUE_PART, WORD_SEND, WORD_EXPECT, WORD_COMMAND};
    if (size < 1)
        return 0;
    int kind = kinds[data[0] % 5];
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);

    // Any bytes as a word, into a room just large enough for some: the
    // text stays inside it, terminated, or the read says it does not fit.
    char room[8];
    std::memset(room, 'X', sizeof room);
    if (read_word(bytes.data(), unsigned(bytes.size()), kind, room, sizeof room) == 0)
        FUZZ_CHECK(std::memchr(room, 0, sizeof room) != nullptr, "a text read back is terminated in its room");

    std::string text;
    for (unsigned char c : bytes)
        if (c >= 32 && c != 255 && text.size() < 80)
            text += char(c);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    std::string word = written(text, kind);
    char back[2 * 81 + 4];
    FUZZ_CHECK(read_word(word.data(), unsigned(word.size()), kind, back, sizeof back) == 0,
               "a written word fits the room of two answers");
    FUZZ_CHECK(written(back, kind) == word, "the text read back writes the same word");
    if (kind != WORD_COMMAND || text.find('\\') == std::string::npos)
        FUZZ_CHECK(back == text, "the text read back is the text written");
    return 0;
}
