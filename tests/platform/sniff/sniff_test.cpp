// The signature tables of content sniffing, row by row, and the fallbacks.
#include "platform/sniff/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using platform::sniff::DetectContentType;

// `head` zero-padded to the 512 bytes that the upload sniffs.
std::string padded(std::string head) {
  head.resize(std::max<std::size_t>(head.size(), 512), '\0');
  return head;
}

}  // namespace

TEST(Sniff, SignatureTable) {
  struct Case {
    std::string head, type;
  } cases[] = {
      {"<!DOCTYPE html>", "text/html"},
      {"  \t\r\n<!doctype HTML >", "text/html"},
      {"<html>", "text/html"},
      {"<HEAD ", "text/html"},
      {"<script>", "text/html"},
      {"<iframe>", "text/html"},
      {"<h1>", "text/html"},
      {"<div>", "text/html"},
      {"<font>", "text/html"},
      {"<table>", "text/html"},
      {"<a href>", "text/html"},
      {"<style>", "text/html"},
      {"<title>", "text/html"},
      {"<b>", "text/html"},
      {"<body>", "text/html"},
      {"<br>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- x", "text/html"},
      {"<?xml version", "text/xml"},
      {"\n <?xml", "text/xml"},
      {"%PDF-1.7", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFFxy", "text/plain"},
      {"\xFF\xFExy", "text/plain"},
      {"\xEF\xBB\xBFxy", "text/plain"},
      {"\x00\x00\x01\x00"s, "image/x-icon"},
      {"\x00\x00\x02\x00"s, "image/x-icon"},
      {"BM", "image/bmp"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {"RIFF\x10\x20\x30\x40WEBPVP8 ", "image/webp"},
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"FORM\x01\x02\x03\x04"
       "AIFF",
       "audio/aiff"},
      {"ID3\x04", "audio/mpeg"},
      {"OggS\x00"s, "application/ogg"},
      {"MThd\x00\x00\x00\x06"s, "audio/midi"},
      {"RIFF\x01\x02\x03\x04"
       "AVI ",
       "video/avi"},
      {"RIFF\x01\x02\x03\x04WAVE", "audio/wave"},
      {"\x00\x00\x00\x18"
       "ftypmp42\x00\x00\x00\x00"
       "isommp41"s,
       "video/mp4"},
      {"\x00\x00\x00\x14"
       "ftypisom\x00\x00\x00\x00"
       "mp41"s,
       "video/mp4"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm\x42\x87"s, "video/webm"},
      {"\x1F\x8B\x08", "application/x-gzip"},
      {"PK\x03\x04", "application/zip"},
      {"Rar!\x1A\x07\x00"s, "application/x-rar-compressed"},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectContentType(padded(c.head)), c.type) << c.head;
}

TEST(Sniff, NearMissesFallBack) {
  struct Case {
    std::string head, type;
  } cases[] = {
      {"<htmlx>", "text/plain"},        // no tag-terminating byte after the start
      {"<?XML version", "text/plain"},  // XML is matched with its case
      {"x<html>", "text/plain"},
      {"%PDF", "text/plain"},
      {"GIF88a", "text/plain"},
      {"\x00\x00\x00\x18"
       "ftypqt  \x00\x00\x00\x00"
       "qt  qt  "s,
       "application/octet-stream"},  // an ISO file of another brand
      {"\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"s, "application/octet-stream"},
      {"just some words", "text/plain"},
      {"tab\tand\nlines\x0C\x1B", "text/plain"},  // form feed and escape are text bytes
      {"bell\x07", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(DetectContentType(c.head), c.type) << c.head;
}

TEST(Sniff, ZeroPaddingCountsAsContent) {
  // A short text has no binary byte of its own, but its padding has.
  EXPECT_EQ(DetectContentType("forty bytes of plain text, not a signature"), "text/plain");
  EXPECT_EQ(DetectContentType(padded("forty bytes of plain text, not a signature")), "application/octet-stream");
  EXPECT_EQ(DetectContentType(padded("<html><body>short</body></html>")), "text/html");
  EXPECT_EQ(DetectContentType(std::string(512, 'a')), "text/plain");
  EXPECT_EQ(DetectContentType(""), "text/plain");
}
