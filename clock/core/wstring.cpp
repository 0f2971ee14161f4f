/*
 * Implements a UTF-16 string on top of Buffer, along with number parsing and formatting. A
 * non-empty string stores its text plus a zero terminator, while an empty one normally holds no
 * bytes at all, and the methods keep to that form. Most changes are built in a separate string and
 * moved in at the end, so a failure leaves the old text. Comparison and ANSI conversion go through
 * a replaceable global text table, and FillByCallback passes its result through Translate.
 */
#include "wstring.h"

#include <cstring>

#include "translation.h"

namespace horlane {
namespace {

// Lets Text return a terminated string, never null, when the buffer is empty.
const WChar kEmpty[1] = {0};

WChar FoldAscii(WChar c) { return (c >= u'a' && c <= u'z') ? WChar(c - 32) : c; }

bool OrdinalEqual(const WChar* a, size_t na, const WChar* b, size_t nb, bool ignoreCase) {
  if (na != nb) return false;
  for (size_t i = 0; i < na; ++i) {
    if (ignoreCase ? FoldAscii(a[i]) != FoldAscii(b[i]) : a[i] != b[i]) return false;
  }
  return true;
}

size_t Latin1FromAnsi(const char* text, size_t n, WChar* out, size_t capacity) {
  if (out) {
    if (capacity < n) return 0;
    // Through unsigned char, so byte 0xE9 becomes U+00E9 and is not sign-extended.
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(text[i]);
  }
  return n;
}

const TextTable kOrdinalTable{OrdinalEqual, Latin1FromAnsi};
const TextTable* g_text = &kOrdinalTable;

}  // namespace

// The table is not copied and must outlive its use. Null restores the built-in one, so g_text is
// never null.
void SetTextTable(const TextTable* table) { g_text = table ? table : &kOrdinalTable; }
const TextTable& CurrentTextTable() { return *g_text; }

size_t TextLength(const WChar* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

size_t WString::Length() const {
  const uint32_t n = buf_.Size();
  // Leaves out the terminator: 8 bytes are 4 units, so the length is 3.
  return n >= 2 ? n / 2 - 1 : 0;
}

const WChar* WString::Text() const {
  return buf_.Data() ? reinterpret_cast<const WChar*>(buf_.Data()) : kEmpty;
}

bool WString::Insert(size_t position, const WChar* text, size_t length) {
  const size_t old = Length();
  if (position > old) return false;
  if (length == 0) return true;
  // Leaves room for the terminator, and bounds the byte counts computed below.
  if (length > (kBufferMaxSize / 2) - 1 - old) return false;
  // An empty string has no terminator to insert in front of, so text and terminator are written to
  // a new buffer. Otherwise the existing terminator moves along behind the insertion.
  if (old == 0) {
    Buffer fresh;
    if (!fresh.Allocate((length + 1) * 2)) return false;
    std::memcpy(fresh.Data(), text, length * 2);
    std::memset(fresh.Data() + length * 2, 0, 2);
    buf_ = std::move(fresh);
    return true;
  }
  return buf_.Insert(text, length * 2, static_cast<ptrdiff_t>(position * 2));
}

bool WString::AssignText(const WChar* text, ptrdiff_t length) {
  const size_t n = length < 0 ? TextLength(text) : static_cast<size_t>(length);
  if (n == 0) return buf_.Clear();
  if (!text) return false;
  // The copy is finished before the old buffer goes, so text may point into this very string, as
  // when UpToLast is given itself as source.
  WString fresh;
  if (!fresh.Insert(0, text, n)) return false;
  buf_ = std::move(fresh.buf_);
  return true;
}

bool WString::Assign(const WString& other) {
  if (&other == this) return true;
  return AssignText(other.Text(), static_cast<ptrdiff_t>(other.Length()));
}

bool WString::Append(const WChar* text, WChar separator, ptrdiff_t length) {
  const size_t n = length < 0 ? TextLength(text) : static_cast<size_t>(length);
  if (n && !text) return false;
  WString joined;
  if (!joined.Assign(*this)) return false;
  // The separator is added even when one side is empty: "a" with ',' and no text gives "a,".
  if (separator && !joined.Insert(joined.Length(), &separator, 1)) return false;
  if (!joined.Insert(joined.Length(), text, n)) return false;
  buf_ = std::move(joined.buf_);
  return true;
}

bool WString::AppendString(const WString& other, WChar separator) {
  WString copy;
  if (!copy.Assign(other)) return false;
  return Append(copy.Text(), separator, static_cast<ptrdiff_t>(copy.Length()));
}

bool WString::AppendChar(WChar c) { return Insert(Length(), &c, 1); }
bool WString::PrependChar(WChar c) { return Insert(0, &c, 1); }

bool WString::Prepend(const WChar* text, ptrdiff_t length) {
  const size_t n = length < 0 ? TextLength(text) : static_cast<size_t>(length);
  if (n && !text) return false;
  return Insert(0, text, n);
}

bool WString::Erase(size_t position, ptrdiff_t count) {
  const size_t len = Length();
  if (position > len) return false;
  const size_t n = count < 0 ? len - position : static_cast<size_t>(count);
  // A range past the end fails and is not clipped; a negative count means up to the end.
  if (n > len - position) return false;
  if (n == 0) return true;
  // Clearing keeps a lone terminator from being left behind as the empty string.
  if (n == len) return buf_.Clear();
  return buf_.Erase(position * 2, static_cast<ptrdiff_t>(n * 2));
}

bool WString::Equals(const WChar* text, ptrdiff_t length, bool ignoreCase) const {
  const size_t n = length < 0 ? TextLength(text) : static_cast<size_t>(length);
  // With length 0 the shared empty text is passed, so a null pointer never reaches the table.
  return g_text->equal(Text(), Length(), n ? text : kEmpty, n, ignoreCase);
}

bool WString::EqualsIgnoreCase(const WString& other) const {
  return Equals(other.Text(), static_cast<ptrdiff_t>(other.Length()), true);
}

// Quotes inside the text are not escaped; Unquote likewise strips just the outer pair.
bool WString::Quote() {
  WString q;
  if (!q.AppendChar(u'"') || !q.AppendString(*this) || !q.AppendChar(u'"')) return false;
  buf_ = std::move(q.buf_);
  return true;
}

bool WString::Unquote() {
  const size_t n = Length();
  if (n < 2 || Text()[0] != u'"' || Text()[n - 1] != u'"') return false;
  WString inner;
  if (!inner.AssignText(Text() + 1, static_cast<ptrdiff_t>(n - 2))) return false;
  buf_ = std::move(inner.buf_);
  return true;
}

bool WString::UpToLast(const WString& source, WChar c) {
  const WChar* t = source.Text();
  for (size_t i = source.Length(); i > 0; --i) {
    // Keeps the character itself: "a/b.c" cut at '/' gives "a/". Without a match the string stays
    // unchanged.
    if (t[i - 1] == c) return AssignText(t, static_cast<ptrdiff_t>(i));
  }
  return false;
}

bool ParseDecimal(const WChar* text, size_t length, uint64_t& value) {
  if (!text || length == 0) return false;
  uint64_t v = 0;
  for (size_t i = 0; i < length; ++i) {
    const WChar c = text[i];
    if (c < u'0' || c > u'9') return false;
    const uint64_t d = static_cast<uint64_t>(c - u'0');
    // Tested before multiplying: after 1844674407370955161 a digit 5 still fits and a 6 is
    // refused.
    if (v > (UINT64_MAX - d) / 10) return false;  // would wrap
    v = v * 10 + d;
  }
  value = v;
  return true;
}

bool WString::ToNumber(uint64_t& value) const { return ParseDecimal(Text(), Length(), value); }

namespace {
struct FillContext {
  WString::Producer producer;
  void* ctx;
};
uint32_t FillProducer(void* c, uint8_t* data, uint32_t size) {
  auto* fc = static_cast<FillContext*>(c);
  const size_t capacity = size / 2;
  if (capacity < 2) return 0;
  const size_t len = fc->producer(fc->ctx, reinterpret_cast<WChar*>(data), capacity);
  if (len == 0) return 0;
  // A length this close to the capacity may mean the text was cut off, so double the size is
  // returned to ask for more room. With 512 bytes the capacity is 256: 254 characters are
  // accepted, 255 are not.
  if (len >= capacity - 1) return size > kBufferMaxSize / 2 ? 0 : size * 2;
  reinterpret_cast<WChar*>(data)[len] = 0;
  return static_cast<uint32_t>((len + 1) * 2);
}
}  // namespace

bool WString::FillByCallback(Producer producer, void* ctx) {
  FillContext fc{producer, ctx};
  Buffer b;
  if (!b.FillByCallback(512, FillProducer, &fc)) return false;
  buf_ = std::move(b);
  // The new text is already in place here, so a failed translation returns false with the
  // untranslated text kept.
  return Translate(*this);
}

bool FormatUnsigned(WString& out, unsigned minDigits, uint64_t value, unsigned base) {
  if (minDigits < 1 || base < 2 || base > 16) return false;
  WChar digits[72];
  size_t n = 0;
  // Digits come out lowest first and are reversed below. The do loop gives 0 its one digit, and
  // base 2 needs at most 64.
  do {
    const unsigned d = static_cast<unsigned>(value % base);
    digits[n++] = static_cast<WChar>(d < 10 ? u'0' + d : u'a' + (d - 10));
    value /= base;
  } while (value && n < 64);
  WString text;
  for (size_t i = n; i < minDigits; ++i)
    if (!text.AppendChar(u'0')) return false;
  for (size_t i = n; i > 0; --i)
    if (!text.AppendChar(digits[i - 1])) return false;
  // Appends to what out already holds: value 5 with minDigits 2 adds "05".
  return out.AppendString(text);
}

bool FormatDecimal64(WString& out, uint64_t value) { return FormatUnsigned(out, 1, value, 10); }

}  // namespace horlane
