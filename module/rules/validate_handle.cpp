/*
** validate_handle.cpp -- judges a proposed handle.
**
** The tests run in a fixed order and the first that fails decides: length
** (too long before too short), the host's handle characters, uniqueness in
** the account file, and last the sysop's forbidden words, from which a
** holder of the privileged key is exempt.  Nothing is shown here; every
** caller turns the result into its own message.
*/
#include <cstring>

#include "module/shell/vidirero.h"

static bool is_blank_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

static bool has_handle_characters(const char *handle) {
  for (const char *c = handle; *c != '\0'; ++c) {
    if (!isuidc(static_cast<unsigned char>(*c))) {
      return false;
    }
  }
  return true;
}

static bool handle_in_use(const char *handle) {
  dfaSetBlk(accbb);
  int exists = dfaQuery(handle, 0, DFA_EXISTS);
  dfaRstBlk();
  return exists != 0;
}

/* Whether HANDLE (LENGTH characters) contains a word of forbidden_words.
** The list is only read.  A word longer than the handle cannot occur in it
** and is skipped, so every word handed on fits a handle-sized buffer. */
static bool contains_forbidden_word(const char *handle, size_t length) {
  const char *scan = forbidden_words != nullptr ? forbidden_words : "";
  while (*scan != '\0') {
    while (is_blank_space(*scan)) {
      ++scan;
    }
    const char *start = scan;
    while (*scan != '\0' && !is_blank_space(*scan)) {
      ++scan;
    }
    size_t word_length = static_cast<size_t>(scan - start);
    if (word_length == 0 || word_length > length) {
      continue;
    }
    char word[HANDLE_SIZE];
    memcpy(word, start, word_length);
    word[word_length] = '\0';
    if (samein(word, handle)) {
      return true;
    }
  }
  return false;
}

int validate_handle(char *handle) {
  if (normalise_handles) {
    makhdl(handle);
  }
  size_t length = strlen(handle);
  if (length > static_cast<size_t>(max_handle_len)) {
    return HANDLE_TOO_LONG;
  }
  if (length < MIN_HANDLE_LEN) {
    return HANDLE_TOO_SHORT;
  }
  if (!has_handle_characters(handle)) {
    return HANDLE_BAD_CHARACTER;
  }
  if (handle_in_use(handle)) {
    return HANDLE_IN_USE;
  }
  if (!check_forbidden || holds_privileged_key()) {
    return HANDLE_OK;
  }
  return contains_forbidden_word(handle, length) ? HANDLE_FORBIDDEN : HANDLE_OK;
}
