/*
 * Turns the bytes of a .x file into a tree of Object nodes. Parse checks the 16-byte header and,
 * for a compressed file, unpacks it with DecompressMszip and calls itself on the result. Otherwise
 * it picks a TextLexer or a BinaryLexer, and a Parser pulls Tok after Tok through the common Next
 * interface, so the grammar exists once for both forms. Errors found while lexing and parsing
 * travel as exceptions, and Parse turns them into a false return with a message and an empty
 * object list.
 */
#include "platform/d3d/XFile.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "platform/util/ByteReader.h"

namespace xfile {
namespace {

// Nested objects deeper than this are refused, so a hostile file cannot
// exhaust the stack.
constexpr int kMaxDepth = 200;

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Separator stands for both comma and semicolon, which the parser does not tell apart. Other is
// for tokens that have a place only inside a template: SkipTemplate passes over them, while
// objects and references refuse them.
enum class Kind { End, Name, String, Numbers, OpenBrace, CloseBrace, Separator, Guid, Template, Other };

// A single number is a list of one, so the parser has one path for single values and for the lists
// of the binary form. A default Tok means the end of the input.
struct Tok {
  Kind kind = Kind::End;
  std::string text;
  std::vector<double> numbers;
  size_t offset = 0;
};

class Lexer {
public:
  virtual ~Lexer() = default;
  virtual Tok Next() = 0;
};

class TextLexer : public Lexer {
public:
  TextLexer(const uint8_t* data, size_t size) : m_p(data), m_size(size) {}

  Tok Next() override {
    SkipBlanksAndComments();
    Tok tok;
    tok.offset = m_pos;
    if (m_pos >= m_size) return tok;
    const char c = static_cast<char>(m_p[m_pos]);
    if (c == '{' || c == '}') {
      tok.kind = c == '{' ? Kind::OpenBrace : Kind::CloseBrace;
      ++m_pos;
    } else if (c == ';' || c == ',') {
      tok.kind = Kind::Separator;
      ++m_pos;
    } else if (c == '<') {
      while (m_pos < m_size && m_p[m_pos] != '>') ++m_pos;
      if (m_pos >= m_size) throw Failure("truncated: a GUID is not closed at byte " + std::to_string(tok.offset));
      ++m_pos;
      tok.kind = Kind::Guid;
    } else if (c == '"') {
      size_t end = m_pos + 1;
      while (end < m_size && m_p[end] != '"') ++end;
      if (end >= m_size) throw Failure("truncated: a string is not closed at byte " + std::to_string(tok.offset));
      tok.kind = Kind::String;
      tok.text.assign(reinterpret_cast<const char*>(m_p + m_pos + 1), end - m_pos - 1);
      m_pos = end + 1;
    } else if (IsNumberStart(c)) {
      size_t end = m_pos;
      // Letters are taken in too: "01_Trunk" is a name, "1.5q0" a bad number.
      while (end < m_size && (IsNameChar(static_cast<char>(m_p[end])) || m_p[end] == '+')) ++end;
      double value = 0.0;
      const char* first = reinterpret_cast<const char*>(m_p + m_pos);
      const char* last = reinterpret_cast<const char*>(m_p + end);
      if (*first == '+') ++first;
      // from_chars takes no leading plus sign, hence the step over it. The whole run has to be
      // consumed: for "01_Trunk" it stops at the underscore, short of last, and as the run starts
      // with a digit and holds no dot it becomes a name. "1.5q0" also stops early but holds a dot,
      // so it is refused.
      auto [ptr, ec] = std::from_chars(first, last, value);
      if (ec == std::errc() && ptr == last) {
        tok.kind = Kind::Numbers;
        tok.numbers.push_back(value);
      } else if (c >= '0' && c <= '9' && std::find(first, last, '.') == last) {
        tok.kind = Kind::Name;
        tok.text.assign(reinterpret_cast<const char*>(m_p + m_pos), end - m_pos);
      } else {
        throw Failure("bad number at byte " + std::to_string(tok.offset));
      }
      m_pos = end;
    } else if (IsNameChar(c)) {
      size_t end = m_pos;
      while (end < m_size && IsNameChar(static_cast<char>(m_p[end]))) ++end;
      tok.text.assign(reinterpret_cast<const char*>(m_p + m_pos), end - m_pos);
      tok.kind = tok.text == "template" ? Kind::Template : Kind::Name;
      m_pos = end;
    } else {
      tok.kind = Kind::Other;
      ++m_pos;
    }
    return tok;
  }

private:
  static bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }
  // Bytes from 0x80 up are accepted, so names in a non-ASCII encoding stay whole. A minus or a dot
  // counts only from the second character on, because Next tests IsNumberStart first.
  static bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
  }

  void SkipBlanksAndComments() {
    // A comment is skipped up to its newline, which the next pass takes as a blank, so any mix of
    // comments and blanks is passed. NUL bytes count as blanks too, so zero padding behind the
    // text reads as the end.
    while (m_pos < m_size) {
      const char c = static_cast<char>(m_p[m_pos]);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\0') {
        ++m_pos;
      } else if (c == '#' || (c == '/' && m_pos + 1 < m_size && m_p[m_pos + 1] == '/')) {
        while (m_pos < m_size && m_p[m_pos] != '\n') ++m_pos;
      } else {
        break;
      }
    }
  }

  const uint8_t* m_p;
  size_t m_size;
  size_t m_pos = 0;
};

class BinaryLexer : public Lexer {
public:
  BinaryLexer(const uint8_t* data, size_t size, size_t floatSize) : m_in(data, size), m_floatSize(floatSize) {}

  Tok Next() override {
    Tok tok;
    tok.offset = m_in.Offset();
    if (m_in.AtEnd()) return tok;
    const uint16_t token = m_in.U16();
    switch (token) {
      case kName:
      case kString: {
        const uint32_t count = m_in.U32();
        const uint8_t* chars = m_in.Take(count);
        tok.kind = token == kName ? Kind::Name : Kind::String;
        tok.text.assign(reinterpret_cast<const char*>(chars), count);
        break;
      }
      case kInteger:
        tok.kind = Kind::Numbers;
        tok.numbers.push_back(m_in.U32());
        break;
      case kGuid:
        m_in.Skip(16);
        tok.kind = Kind::Guid;
        break;
      case kIntegerList:
      case kFloatList: {
        const uint32_t count = m_in.U32();
        // Dividing the remaining bytes, instead of multiplying count by width, keeps the test
        // below free of overflow. With 10 bytes left and a width of 4, 10 / 4 is 2, so a count of
        // 2 passes and 3 is refused.
        const size_t width = token == kIntegerList ? 4 : m_floatSize;
        // Checked before reserving, so a huge count cannot allocate.
        if (count > m_in.Remaining() / width) throw ByteReader::Truncated(m_in.Size());
        tok.kind = Kind::Numbers;
        tok.numbers.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
          if (token == kIntegerList)
            tok.numbers.push_back(m_in.U32());
          else
            tok.numbers.push_back(width == 4 ? m_in.F32() : m_in.F64());
        }
        break;
      }
      case kOpenBrace:
        tok.kind = Kind::OpenBrace;
        break;
      case kCloseBrace:
        tok.kind = Kind::CloseBrace;
        break;
      case kComma:
      case kSemicolon:
        tok.kind = Kind::Separator;
        break;
      case kTemplate:
        tok.kind = Kind::Template;
        break;
      default:
        // These tokens carry no data, so there is nothing to skip behind them. An unknown token
        // has to be an error: its length is not known, so the start of the next one could not be
        // found.
        if ((token >= kOpenParen && token <= kDot) || (token >= kFirstKeyword && token <= kLastKeyword)) {
          tok.kind = Kind::Other;
          break;
        }
        throw Failure("unsupported binary token " + std::to_string(token) + " at byte " + std::to_string(tok.offset));
    }
    return tok;
  }

private:
  ByteReader m_in;
  size_t m_floatSize;
};

class Parser {
public:
  explicit Parser(Lexer& lexer) : m_lexer(lexer) {}

  void ParseDocument(Document& doc) {
    for (Tok tok = Advance(); tok.kind != Kind::End; tok = Advance()) {
      if (tok.kind == Kind::Template) {
        SkipTemplate();
      } else if (tok.kind == Kind::Name) {
        doc.objects.push_back(ParseObject(tok.text, 0));
      } else if (tok.kind != Kind::Separator) {
        throw Failure("unexpected token at byte " + std::to_string(tok.offset));
      }
    }
  }

private:
  // Hands out the token held by Peek before asking the lexer again. Parsing code has to read
  // through here, since a direct call to Next would overtake a held token.
  Tok Advance() {
    if (m_havePeek) {
      m_havePeek = false;
      return std::move(m_peek);
    }
    return m_lexer.Next();
  }
  const Tok& Peek() {
    if (!m_havePeek) {
      m_peek = m_lexer.Next();
      m_havePeek = true;
    }
    return m_peek;
  }
  static Failure Truncated(const Tok& tok) {
    return Failure("truncated: the file ends inside an object (byte " + std::to_string(tok.offset) + ")");
  }

  // Called after the template keyword. Name and GUID pass by at depth 0; the opening brace makes
  // it 1, and the closing brace that brings it back to 0 ends the template.
  void SkipTemplate() {
    int depth = 0;
    for (;;) {
      Tok tok = Advance();
      if (tok.kind == Kind::End) throw Truncated(tok);
      if (tok.kind == Kind::OpenBrace) ++depth;
      if (tok.kind == Kind::CloseBrace && --depth <= 0) return;
    }
  }

  // The template name was read; reads the optional instance name and GUID,
  // then the body up to its closing brace.
  std::unique_ptr<Object> ParseObject(const std::string& templateName, int depth) {
    // Top-level objects have depth 0 and each nested one adds 1, so depth 200 is still read and
    // 201 is refused.
    if (depth > kMaxDepth) throw Failure("objects nested too deeply");
    auto object = std::make_unique<Object>();
    object->templateName = templateName;
    Tok tok = Advance();
    if (tok.kind == Kind::Name) {
      object->name = tok.text;
      tok = Advance();
    }
    if (tok.kind == Kind::Guid) tok = Advance();
    if (tok.kind == Kind::End) throw Truncated(tok);
    if (tok.kind != Kind::OpenBrace)
      throw Failure("object " + templateName + " has no opening brace (byte " + std::to_string(tok.offset) + ")");
    if (Peek().kind == Kind::Guid) Advance();
    for (;;) {
      tok = Advance();
      switch (tok.kind) {
        case Kind::End:
          throw Truncated(tok);
        case Kind::CloseBrace:
          return object;
        case Kind::Name:
          // A bare word in a body is taken as the template name of a child. The recursive call
          // consumes the child's closing brace, so the loop goes on with this object's next token.
          object->children.push_back(ParseObject(tok.text, depth + 1));
          break;
        case Kind::OpenBrace:
          ParseReference(*object);
          break;
        case Kind::Numbers:
          // A list becomes one Value per number, without a mark where it began: "3; 1, 2, 3;" is
          // stored as 3, 1, 2, 3, and the caller has to know that the first 3 is a count.
          for (double n : tok.numbers) object->values.push_back(Value{false, n, {}});
          break;
        case Kind::String:
          object->values.push_back(Value{true, 0.0, std::move(tok.text)});
          break;
        case Kind::Separator:
        case Kind::Guid:
          break;
        default:
          throw Failure("unexpected token in " + templateName + " at byte " + std::to_string(tok.offset));
      }
    }
  }

  // ParseObject has already consumed the opening brace. One name is accepted, with or without a
  // GUID, and a second name is refused. The target is not looked up, so it may come later in the
  // file or not exist.
  void ParseReference(Object& object) {
    std::string name;
    for (;;) {
      Tok tok = Advance();
      if (tok.kind == Kind::End) throw Truncated(tok);
      if (tok.kind == Kind::CloseBrace) break;
      if (tok.kind == Kind::Name && name.empty()) {
        name = tok.text;
      } else if (tok.kind != Kind::Guid) {
        throw Failure("bad reference in " + object.templateName + " at byte " + std::to_string(tok.offset));
      }
    }
    auto reference = std::make_unique<Object>();
    reference->name = name;
    object.children.push_back(std::move(reference));
  }

  Lexer& m_lexer;
  Tok m_peek;
  bool m_havePeek = false;
};

}  // namespace

bool DecompressMszip(const uint8_t* header, const uint8_t* body, size_t bodySize, std::vector<uint8_t>& out,
                     std::string& problem) {
  out.assign(header, header + kHeaderSize);
  if (bodySize < 4) {
    problem = "truncated: no decompressed size";
    return false;
  }
  const uint32_t total = bytes::LoadU32(body);
  if (total < kHeaderSize) {
    problem = "bad decompressed size " + std::to_string(total);
    return false;
  }
  size_t pos = 4;
  size_t previousBlock = 0;  // bytes of the last block, the next block's dictionary
  while (out.size() < total) {
    // The unsigned subtractions in this loop need pos <= bodySize. That holds because both the 4
    // size bytes and the packed bytes are checked before pos moves past them.
    if (bodySize - pos < 4) {
      problem = "truncated: compressed data ends after " + std::to_string(out.size()) + " of " +
                std::to_string(total) + " bytes";
      return false;
    }
    const uint16_t plain = bytes::LoadU16(body + pos);
    const uint16_t packed = bytes::LoadU16(body + pos + 2);
    pos += 4;
    if (packed < 2 || packed > bodySize - pos) {
      problem = "truncated: a compressed block of " + std::to_string(packed) + " bytes does not fit";
      return false;
    }
    if (std::memcmp(body + pos, kMszipSignature, 2) != 0) {
      problem = "not MSZIP data: a block has no CK signature";
      return false;
    }
    // Refusing 0 makes each pass add at least one byte, so the loop ends, and the last bound keeps
    // out from growing past total. Memory grows by one block at a time, not by the total that the
    // file claims.
    if (plain == 0 || plain > kMszipBlockSize || plain > total - out.size()) {
      problem = "bad block size " + std::to_string(plain);
      return false;
    }
    z_stream z{};
    // Negative window bits select raw deflate, without the zlib header and checksum, which MSZIP
    // blocks do not have.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
      problem = "zlib could not start";
      return false;
    }
    // Each block is a deflate stream of its own, so the history it refers to has to be supplied.
    // zlib copies the dictionary, which matters because the resize below can move the storage of
    // out; next_out is set after the resize for the same reason.
    if (previousBlock > 0)
      inflateSetDictionary(&z, out.data() + out.size() - previousBlock, static_cast<uInt>(previousBlock));
    const size_t start = out.size();
    out.resize(start + plain);
    z.next_in = const_cast<Bytef*>(body + pos + 2);
    z.avail_in = packed - 2u;
    z.next_out = out.data() + start;
    z.avail_out = plain;
    const int rc = inflate(&z, Z_FINISH);
    // A full output buffer is enough without Z_STREAM_END: with no space left, inflate can stop
    // before it has read the end marker and report Z_BUF_ERROR.
    const bool complete = z.avail_out == 0 && (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR);
    inflateEnd(&z);
    if (!complete) {
      problem = "corrupt compressed block at byte " + std::to_string(kHeaderSize + pos);
      return false;
    }
    pos += packed;
    previousBlock = plain;
  }
  return true;
}

bool Parse(const uint8_t* data, size_t size, Document& doc, std::string& problem) {
  doc = Document();
  if (size < kHeaderSize) {
    problem = size >= 4 && std::memcmp(data, kMagic, 4) == 0 ? "truncated header" : "not a .x file";
    return false;
  }
  if (std::memcmp(data, kMagic, 4) != 0) {
    problem = "not a .x file";
    return false;
  }
  // Bytes 8 to 11 name the format, padded with a space as in "txt ", and bytes 12 to 15 give the
  // float size in bits. Bytes 4 to 7 are not examined.
  const std::string format(reinterpret_cast<const char*>(data) + 8, 4);
  const std::string floats(reinterpret_cast<const char*>(data) + 12, 4);
  if (floats != "0032" && floats != "0064") {
    problem = "unsupported float size " + floats;
    return false;
  }
  if (format == "tzip" || format == "bzip") {
    std::vector<uint8_t> plain;
    if (!DecompressMszip(data, data + kHeaderSize, size - kHeaderSize, plain, problem)) return false;
    // With the format field overwritten, the recursive call sees a plain file and cannot come back
    // to this branch. The buffer holds at least the copied header, so offset 8 is in range.
    std::memcpy(plain.data() + 8, format == "tzip" ? "txt " : "bin ", 4);
    const bool ok = Parse(plain.data(), plain.size(), doc, problem);
    // Set only now because the recursive call starts by resetting doc.
    doc.compressed = true;
    return ok;
  }
  std::unique_ptr<Lexer> lexer;
  if (format == "txt ") {
    lexer = std::make_unique<TextLexer>(data + kHeaderSize, size - kHeaderSize);
  } else if (format == "bin ") {
    lexer = std::make_unique<BinaryLexer>(data + kHeaderSize, size - kHeaderSize, floats == "0064" ? 8 : 4);
    doc.binary = true;
  } else {
    problem = "unsupported .x format \"" + format + "\"";
    return false;
  }
  try {
    Parser(*lexer).ParseDocument(doc);
  } catch (const Failure& failure) {
    problem = failure.what();
    // Objects finished before the error are dropped, so the caller does not get half a file.
    doc.objects.clear();
    return false;
  } catch (const ByteReader::Truncated& truncated) {
    problem = truncated.what();
    doc.objects.clear();
    return false;
  }
  return true;
}

}  // namespace xfile
