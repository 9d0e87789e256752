// Character references: the five of XML, the Latin-1 names, the typographic
// ones in common use, arrows, the Greek letters the screen has, and numbers
// in decimal and hexadecimal. A '&' that starts none stays as written, and
// the byte that showed it is read as if the '&' had been text.
#include "apps/browser/html/html_charset.h"
#include "apps/browser/html/html_parts.h"
#include "kernel/text.h"

namespace {

HtmlParser& p = html_parser;

// U+00A0 to U+00FF in order.
constexpr const char* HTML_LATIN1_NAMES[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
    "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
    "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
    "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
    "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
    "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct HtmlRef {
  const char* name;
  std::uint32_t code_point;
};

constexpr HtmlRef HTML_OTHER_REFS[] = {
    {"amp", '&'},        {"lt", '<'},         {"gt", '>'},         {"quot", '"'},      {"apos", '\''},
    {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"hellip", 0x2026}, {"bull", 0x2022},
    {"lsaquo", 0x2039},  {"rsaquo", 0x203A},  {"minus", 0x2212},   {"ensp", 0x2002},   {"emsp", 0x2003},
    {"thinsp", 0x2009},  {"trade", 0x2122},   {"euro", 0x20AC},    {"prime", 0x2032},  {"Prime", 0x2033},
    {"alpha", 0x03B1},   {"pi", 0x03C0},      {"sigma", 0x03C3},   {"infin", 0x221E},  {"le", 0x2264},
    {"ge", 0x2265},      {"asymp", 0x2248},   {"equiv", 0x2261},   {"radic", 0x221A},  {"ne", 0x2260},
    {"larr", 0x2190},    {"uarr", 0x2191},    {"rarr", 0x2192},    {"darr", 0x2193},   {"harr", 0x2194},
    {"lArr", 0x21D0},    {"rArr", 0x21D2},    {"hArr", 0x21D4},    {"dagger", 0x2020}, {"Dagger", 0x2021},
    {"permil", 0x2030},  {"frasl", 0x2044},   {"lowast", 0x2217},  {"sdot", 0x22C5},   {"sum", 0x2211},
    {"OElig", 0x0152},   {"oelig", 0x0153},   {"Scaron", 0x0160},  {"scaron", 0x0161}, {"Yuml", 0x0178},
    {"fnof", 0x0192},    {"circ", 0x02C6},    {"tilde", 0x02DC},   {"zwnj", 0x200C},   {"zwj", 0x200D},
    {"lrm", 0x200E},     {"rlm", 0x200F},     {"Gamma", 0x0393},   {"Theta", 0x0398},  {"Sigma", 0x03A3},
    {"Phi", 0x03A6},     {"Omega", 0x03A9},   {"beta", 0x03B2},    {"delta", 0x03B4},  {"epsilon", 0x03B5},
    {"mu", 0x03BC},      {"tau", 0x03C4},     {"phi", 0x03C6},     {"cap", 0x2229},
};

constexpr int HTML_OTHER_COUNT = sizeof HTML_OTHER_REFS / sizeof HTML_OTHER_REFS[0];
constexpr int HTML_REF_COUNT = 96 + HTML_OTHER_COUNT;

// Every name in byte order, for a binary search.
struct HtmlRefIndex {
  HtmlRef refs[HTML_REF_COUNT];
  constexpr HtmlRefIndex() : refs{} {
    for (int i = 0; i < HTML_REF_COUNT; ++i) {
      const HtmlRef ref = i < 96 ? HtmlRef{HTML_LATIN1_NAMES[i], static_cast<std::uint32_t>(0xA0 + i)}
                                 : HTML_OTHER_REFS[i - 96];
      int j = i;
      for (; j > 0 && text_compare(refs[j - 1].name, ref.name) > 0; --j) refs[j] = refs[j - 1];
      refs[j] = ref;
    }
  }
};

constexpr HtmlRefIndex HTML_REFS;

bool html_named_ref(const char* name, std::uint32_t* code_point) {
  int first = 0;
  int last = HTML_REF_COUNT - 1;
  while (first <= last) {
    const int middle = (first + last) / 2;
    const int order = text_compare(name, HTML_REFS.refs[middle].name);
    if (order == 0) {
      *code_point = HTML_REFS.refs[middle].code_point;
      return true;
    }
    if (order < 0)
      last = middle - 1;
    else
      first = middle + 1;
  }
  return false;
}

int html_digit(char c, std::uint32_t base) {
  int d = -1;
  if (c >= '0' && c <= '9')
    d = c - '0';
  else if (c >= 'a' && c <= 'f')
    d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    d = c - 'A' + 10;
  return d >= 0 && static_cast<std::uint32_t>(d) < base ? d : -1;
}

// "#38" or "#x26" after the '&'. A number no character has gives '?'.
bool html_numeric_ref(const char* name, std::uint8_t len, std::uint32_t* code_point) {
  std::uint8_t i = 1;
  std::uint32_t base = 10;
  if (i < len && (name[i] == 'x' || name[i] == 'X')) {
    base = 16;
    ++i;
  }
  if (i == len) return false;
  std::uint32_t value = 0;
  for (; i < len; ++i) {
    const int d = html_digit(name[i], base);
    if (d < 0) return false;
    value = value * base + static_cast<std::uint32_t>(d);
    if (value > 0x10FFFF) value = 0x110000;  // stays out of range however many digits follow
  }
  if (value >= 0x80 && value < 0xA0) value = html_unicode_of_cp1252(static_cast<std::uint8_t>(value));
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = HTML_UNKNOWN_CHAR;
  *code_point = value;
  return true;
}

bool html_is_ref_char(std::uint8_t c) { return html_is_letter(c) || (c >= '0' && c <= '9'); }

void html_ref_end() {
  std::uint32_t code_point = 0;
  if (!html_ref_lookup(p.ref, p.ref_len, &code_point)) {
    html_ref_flush();
    html_handle(';');
    return;
  }
  p.ref_open = false;
  if (code_point == '\t' || code_point == '\n' || code_point == '\r' || code_point == '\f') {
    if (html_in_value())
      html_append_value(' ');
    else if (p.pre)
      html_handle(static_cast<std::uint8_t>(code_point));
    else
      html_space();
    return;
  }
  html_literal_code(code_point);
}

}  // namespace

bool html_ref_lookup(const char* name, std::uint8_t len, std::uint32_t* code_point) {
  if (len == 0) return false;
  if (name[0] == '#') return html_numeric_ref(name, len, code_point);
  char terminated[HTML_REF_SIZE + 1];
  for (std::uint8_t i = 0; i < len && i < HTML_REF_SIZE; ++i) terminated[i] = name[i];
  terminated[len < HTML_REF_SIZE ? len : HTML_REF_SIZE] = 0;
  return html_named_ref(terminated, code_point);
}

void html_ref_flush() {
  p.ref_open = false;
  if (html_in_value()) {
    html_append_value('&');
    for (std::uint8_t i = 0; i < p.ref_len; ++i) html_append_value(static_cast<std::uint8_t>(p.ref[i]));
  } else {
    html_char('&');
    for (std::uint8_t i = 0; i < p.ref_len; ++i) html_char(static_cast<std::uint8_t>(p.ref[i]));
  }
}

bool html_ref_byte(std::uint8_t c) {
  if (c == ';') {
    html_ref_end();
    return true;
  }
  const bool fits = p.ref_len + 1 < HTML_REF_SIZE;
  if (fits && (html_is_ref_char(c) || (c == '#' && p.ref_len == 0))) {
    p.ref[p.ref_len++] = static_cast<char>(c);
    return true;
  }
  html_ref_flush();  // no reference: the byte is read as if the '&' had been text
  return false;
}

void html_open_ref() {
  p.ref_open = true;
  p.ref_len = 0;
}
