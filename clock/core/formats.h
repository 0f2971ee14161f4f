#pragma once
// Texts of the time data page, the sync failure messages and the command
// line, free of Windows.
#include <cstdint>

#include "sntp_codec.h"
#include "wstring.h"

namespace horlane {

// 100 ns value as seconds with milliseconds and the unit: "1.234 sec".
bool FormatSeconds(int64_t value, const WString& unit, WString& out);
// "2^-20 sec"
bool FormatPrecision(int8_t precision, const WString& unit, WString& out);
// Letters for stratum 0 and 1 when they are printable, else dotted numbers.
bool FormatReferenceId(uint8_t stratum, uint32_t referenceId, WString& out);
// The letters of a stratum 0 reply's reference id (its kiss code); false when
// it holds none.
bool KissCode(uint32_t referenceId, WString& out);
// What the user is told when a sync ends without a result. Only Ok (no reply
// refused) is a connection failure; a reply that came is told for what it was.
enum class SyncFailure { NoServer, ServerRefused, ServerUnsynchronised, BadTimestamp, NotServerReply };
// code receives a refusal's kiss code (ServerRefused only).
SyncFailure DescribeRefusal(ReplyCheck check, uint32_t referenceId, WString& code);
// Puts value in place of the first "%1" of text.
bool InsertArgument(WString& text, const WString& value);
// The first argument after the program path; empty when there is none.
bool GetFirstArgument(const WChar* commandLine, WString& argument);

}  // namespace horlane
