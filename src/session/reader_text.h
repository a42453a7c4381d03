// Texts that come from the reader (an LLRPStatus's ErrorDescription, a
// reader exception's Message) as they may be shown on a terminal or written
// to the event log: a reader must not be able to move a cursor, clear a
// screen or start a new log line.
#pragma once

#include <string>
#include <string_view>

// The text with each control character (C0, DEL, and C1 in its UTF-8 form),
// each byte that is not part of a valid UTF-8 sequence, and the backslash
// written as an escape: "\n" as \x0A, a stray 0x9B as \x9B, "\" as \\.
std::string printableReaderText(std::string_view text);
