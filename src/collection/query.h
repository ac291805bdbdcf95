#pragma once
// The search language of the collection (the Library's search box and `zephyra-library search`).
// Every term must hold (AND):
//   word, "two words"      the name (any of the tone's names) contains it
//   name:TEXT              the same
//   tag:TEXT               the tone carries the tag
//   cat:TEXT  category:TEXT  its category is TEXT
//   fav  is:fav            a favourite
//   dup  is:dup            found in more than one place
//   file:TEXT              one of its files' paths contains TEXT
//   note:TEXT              its notes contain TEXT
//   PARAMETER OP NUMBER    a tone parameter's value (0..127 as the JX-8P hears it): the panel's
//                          name with blanks for '_' ("VCF RES > 100", "ENV1 ATTACK <= 10"), or its
//                          offered name ("VCF Resonance"), words shortened as long as one fits
//   rating OP N            the rating 0..5
//   bright/attack/decay/release/level OP NUMBER   the sound: Hz, ms, ms, ms, dB
// OP is one of < <= > >= = !=. Case never matters.
//
// The result is a WHERE clause made of fixed pieces of SQL and the values to bind to its '?'s:
// nothing of the query's text ever becomes SQL.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace zephyra::collection {

using SqlValue = std::variant<std::int64_t, double, std::string>;

struct ParsedQuery {
  std::string where = "1";      // SQL over the aliases t (tones) and d (descriptors)
  std::vector<SqlValue> values;  // bound in order
  std::string error;             // why the query cannot be read ("" when it can)
};

ParsedQuery ParseQuery(const std::string& text);

// The tone parameter (10..58) a name stands for: exact names first, then names whose words the
// given words begin; -1 when none, -2 when several fit equally.
int FindToneParameter(const std::string& name);

// The SQL expression of a tone's category as shown (the user's choice, else the name's, else
// the sound's), over the alias t.
inline constexpr const char* CategorySql =
    "COALESCE(NULLIF(t.cat_user,''), NULLIF(t.cat_name,''), NULLIF(t.cat_sound,''), '')";

}  // namespace zephyra::collection
