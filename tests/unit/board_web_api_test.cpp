// board_web_api_test.cpp -- the web page's API on a board in the test's
// process (tests/support/board_harness.h), called without HTTP: what each
// request answers without a session, without the token, with bad forms,
// and a visitor's whole log-on, requests and log-off.  tests/web/ keeps
// what needs a real socket or browser.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "tests/support/board_harness.h"

namespace {

// Sends requests straight to the web API through TestBoard::web() and checks the status and JSON
// body of the answers. Each test starts its own board from this seed and calls visit() first,
// because the requests that follow need the cookie and token that GET /api/session hands out. The
// refusals are one table run in a single session; the other two tests follow a visitor who logs on
// or signs up. A log-on may replace both values, so later requests must use the new pair.
constexpr const char* kSeed =
    "account Ann password=ann-pw credits=500\n"
    "option 6 0\n"
    "option 17 yes\n";

using Json = nlohmann::json;

// A visitor of the page: his cookie and anti-forgery token.
struct Visitor {
  std::string cookie;
  // Sent as the X-Vidirero-Token header, which web() leaves out when this is empty.
  std::string token;
};

Visitor visit(harness::TestBoard& board) {
  const harness::WebAnswer answer = board.web("GET", "/api/session");
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_FALSE(answer.cookie.empty());
  // A body without a token gives an empty one; a body that is not JSON makes parse() throw, which
  // gtest reports as a failure.
  return {answer.cookie, Json::parse(answer.body).value("token", "")};
}

TEST(BoardWebApi, RefusesRequestsWithoutSessionTokenOrSoundForm) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  const Visitor visitor = visit(board);
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    std::string body;
    bool cookie;
    std::string token;
    int status;
  };
  // The cases share one session and none may log it on, or "agent request before logon" would no
  // longer get 401. "%zz" is malformed because a percent sign needs two hexadecimal digits after
  // it. "ann" must count as taken although the seed spells it Ann.
  const Case cases[] = {
      {"no session", "POST", "/api/logon", "handle=Ann&password=ann-pw", false, visitor.token, 401},
      {"no token", "POST", "/api/logon", "handle=Ann&password=ann-pw", true, "", 403},
      {"wrong token", "POST", "/api/logon", "handle=Ann&password=ann-pw", true, "not-the-token", 403},
      {"logon by GET", "GET", "/api/logon", "", true, visitor.token, 405},
      {"session by POST", "POST", "/api/session", "", true, visitor.token, 405},
      {"unknown request", "GET", "/api/nothing", "", true, visitor.token, 404},
      {"malformed form", "POST", "/api/logon", "handle=%zz", true, visitor.token, 400},
      {"no handle", "POST", "/api/logon", "password=ann-pw", true, visitor.token, 400},
      {"agent request before logon", "GET", "/api/entry", "", true, visitor.token, 401},
      {"wrong password", "POST", "/api/logon", "handle=Ann&password=guess", true, visitor.token, 403},
      {"sign-up of a taken handle", "POST", "/api/signup", "handle=ann&password=long-pw", true, visitor.token, 409},
      {"sign-up with a short password", "POST", "/api/signup", "handle=Newbie&password=abc", true, visitor.token, 400},
  };
  for (const Case& c : cases) {
    const harness::WebAnswer answer = board.web(c.method, c.target, c.body, c.cookie ? visitor.cookie : "", c.token);
    EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
    // Every status expected in the table is 400 or above, so each case must also carry an "error"
    // member.
    if (answer.status >= 400) {
      EXPECT_TRUE(Json::parse(answer.body).contains("error")) << c.name;
    }
  }
}

TEST(BoardWebApi, AVisitorLogsOnAsksTheModuleAndLogsOff) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  const Visitor visitor = visit(board);
  // "+ann+" is the form coding of " ann "; the answer must give the handle as the account has it,
  // Ann.
  harness::WebAnswer answer =
      board.web("POST", "/api/logon", "handle=+ann+&password=ann-pw", visitor.cookie, visitor.token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json logged_on = Json::parse(answer.body);
  EXPECT_EQ(logged_on.value("handle", ""), "Ann");
  EXPECT_TRUE(logged_on.value("signed_on", false));
  // A log-on gives a new session (and token), as after any change of rights.
  const Visitor on_line{answer.cookie.empty() ? visitor.cookie : answer.cookie, logged_on.value("token", "")};

  // A session already logged on gets 409 even with the right password.
  EXPECT_EQ(board.web("POST", "/api/logon", "handle=Ann&password=ann-pw", on_line.cookie, on_line.token).status, 409);
  answer = board.web("GET", "/api/entry", "", on_line.cookie, on_line.token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_TRUE(Json::parse(answer.body).contains("standing")) << answer.body;
  answer = board.web("POST", "/api/check", "old_handle=Ann&new_handle=Annette", on_line.cookie, on_line.token);
  EXPECT_EQ(answer.status, 200) << answer.body;

  ASSERT_EQ(board.web("POST", "/api/logoff", "", on_line.cookie, on_line.token).status, 200);
  // The same cookie and token that got 200 from this request above must get 401 after the log-off.
  EXPECT_EQ(board.web("GET", "/api/entry", "", on_line.cookie, on_line.token).status, 401);
}

TEST(BoardWebApi, SignUpMakesTheAccountAndLogsItOn) {
  harness::TestBoard board(kSeed);
  ASSERT_TRUE(board.started());
  const Visitor visitor = visit(board);
  // The password is sent just once, and "new+user" must come back as New User, its plus sign
  // decoded and its capitals set.
  const harness::WebAnswer answer =
      board.web("POST", "/api/signup", "handle=new+user&password=long-pw", visitor.cookie, visitor.token);
  ASSERT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(Json::parse(answer.body).value("handle", ""), "New User");
}

}  // namespace
