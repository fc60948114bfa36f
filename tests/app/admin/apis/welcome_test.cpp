// The welcome page: HTML with its title and frame, and no script from elsewhere.
#include "app/admin/apis/welcome.h"

#include <gtest/gtest.h>

// Calls the page handler directly on a bare GET context and checks status, content type and body.
// The body is matched by fragments, so the text between them may change, but it must begin with a
// newline and stay below 900 bytes.
TEST(WelcomePage, TheFixedPage) {
  platform::http::Context c(platform::http::Request{"GET", "/"});
  app::admin::apis::WelcomePage(c);
  EXPECT_EQ(c.StatusCode(), 200);
  EXPECT_EQ(c.ResponseHeader("Content-Type"), "text/html; charset=utf-8");
  const std::string& page = c.GetResponse().body;
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page[0], '\n');
  EXPECT_LT(page.size(), 900u);
  for (std::string part :
       {"<!DOCTYPE html>", "<meta charset=\"utf-8\">", "<title>brandel欢迎您</title>", "margin: 0", "padding: 0",
        "overflow-y: hidden", "<iframe id=\"iframe\"", "width: 100%", "return true", "window.innerHeight"})
    EXPECT_NE(page.find(part), std::string::npos) << part;
  EXPECT_EQ(page.find("src=\"http"), std::string::npos);
  EXPECT_EQ(page.find("<script src"), std::string::npos);
}
