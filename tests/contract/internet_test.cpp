#include "qv/platform/internet.h"

#include <gmock/gmock.h>

#include <string>

#include "qv/platform/content_types.h"
#include "qv/platform/sync.h"

namespace {

struct Session {
  HINTERNET handle = InternetOpenW(TEXT("contract"), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ~Session() { InternetCloseHandle(handle); }
  HINTERNET connect(LPCWSTR host, LPCWSTR user = nullptr) const {
    return InternetConnectW(handle, host, 0, user, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  }
};

TEST(Internet, ConnectsToAHostWithoutAskingIt) {
  const Session session;
  ASSERT_NE(session.handle, nullptr);
  const HINTERNET host = session.connect(TEXT("nobody.invalid"), TEXT("me"));
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(InternetCloseHandle(host));
}

TEST(Internet, KnowsItsHandles) {
  const Session session;
  DWORD bytes = 0;
  char block[4];
  // (Which error a handle of another kind gives is not the same everywhere.)
  EXPECT_FALSE(InternetCloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(InternetConnectW(nullptr, TEXT("host"), 0, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(InternetReadFile(session.handle, block, 4, &bytes));
  EXPECT_FALSE(InternetWriteFile(session.handle, block, 4, &bytes));
  EXPECT_FALSE(InternetQueryDataAvailable(session.handle, &bytes, 0, 0));
}

using Text = std::basic_string<WCHAR>;

struct Address {
  LPCWSTR url, host, user, password, path, extra;
  int scheme, port;
};

TEST(Internet, TakesAddressesApart) {
  const Address rows[] = {
      {TEXT("http://h"), TEXT("h"), TEXT(""), TEXT(""), TEXT(""), TEXT(""), 3, 80},
      {TEXT("HTTPS://me:a%20b@h.org:8443/p/q?x=1#f"), TEXT("h.org"), TEXT("me"), TEXT("a%20b"), TEXT("/p/q"),
       TEXT("?x=1#f"), 4, 8443},
      {TEXT("http://me@h/"), TEXT("h"), TEXT("me"), TEXT(""), TEXT("/"), TEXT(""), 3, 80},
      {TEXT("ftp://h/a/b.txt"), TEXT("h"), TEXT(""), TEXT(""), TEXT("/a/b.txt"), TEXT(""), 1, 21},
  };
  for (const Address& row : rows) {
    WCHAR text[5][80];
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszHostName = text[0], parts.lpszUserName = text[1], parts.lpszPassword = text[2];
    parts.lpszUrlPath = text[3], parts.lpszExtraInfo = text[4];
    for (DWORD* length : {&parts.dwHostNameLength, &parts.dwUserNameLength, &parts.dwPasswordLength,
                          &parts.dwUrlPathLength, &parts.dwExtraInfoLength}) {
      *length = 80;
    }
    ASSERT_TRUE(InternetCrackUrlW(row.url, 0, 0, &parts));
    EXPECT_EQ(Text(text[0]), row.host);
    EXPECT_EQ(Text(text[1]), row.user);
    EXPECT_EQ(Text(text[2]), row.password);
    EXPECT_EQ(Text(text[3]), row.path);
    EXPECT_EQ(Text(text[4]), row.extra);
    EXPECT_EQ(parts.nScheme, row.scheme);
    EXPECT_EQ(parts.nPort, row.port);
    EXPECT_EQ(parts.dwHostNameLength, Text(row.host).size());
  }
}

TEST(Internet, KnowsNoTypeOfWhatNobodyHas) {
  WCHAR type[40] = TEXT("old");
  EXPECT_FALSE(qv::contentTypeOfExtension(TEXT(".nobody-has-this"), type, 40));
  EXPECT_EQ(type[0], 0);
}

TEST(Internet, SaysWhyAnAddressCannotBeTakenApart) {
  WCHAR host[4];
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = host;
  parts.dwHostNameLength = 4;
  EXPECT_FALSE(InternetCrackUrlW(TEXT("http://host/"), 0, 0, &parts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  parts.dwHostNameLength = 4;
  EXPECT_FALSE(InternetCrackUrlW(TEXT("no scheme"), 0, 0, &parts));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_UNRECOGNIZED_SCHEME));
}

}  // namespace
