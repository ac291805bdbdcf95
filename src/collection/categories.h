#pragma once
// Categories suggested from a tone's name by editable rules.
//
// The rules are text, one rule a line: "CATEGORY: WORD WORD ...". A name belongs to the first
// rule one of whose words it holds: a word of four letters or more anywhere in the name
// ("BASS" in "SYNBASS 2"), a shorter one only as a whole word of the name ("EP" in "EP 1", not
// in "DEEP"). Case does not matter; blank lines and lines starting with '#' are passed over.
#include <string>
#include <vector>

namespace zephyra::collection {

struct CategoryRule {
  std::string category;            // upper case
  std::vector<std::string> words;  // upper case
};

// The rules a new collection starts with (BASS, BRASS, STRINGS, PAD, LEAD, KEYS, ORGAN, ...).
const std::string& DefaultCategoryRulesText();
// The rules of a text; a line without a ':' or without a category is ignored and named in
// `bad` (1-based line numbers) when given.
std::vector<CategoryRule> ParseCategoryRules(const std::string& text, std::vector<int>* bad = nullptr);
// The category the rules give a name ("" when none matches).
std::string CategoryOfName(const std::vector<CategoryRule>& rules, const std::string& name);

}  // namespace zephyra::collection
