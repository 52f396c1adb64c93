/*
 * Checks the pure text builders behind sharing: the viral and copy-link texts, each channel's app
 * and web addresses, the sharer address, and the story card's title, body, header and footer.
 * Expected strings are built from AppConfig::websiteUrl, so they follow whatever site is
 * configured. Addresses are checked by decoding their queries with url_encoding rather than by
 * comparing raw strings. This fixes what a receiver gets back, not one particular encoding.
 */
#include "app/core/utils/share_texts.h"

#include <gtest/gtest.h>

#include "app/core/app_config.h"
#include "app/data/backend/url_encoding.h"
#include "app/features/feed/presentation/widgets/story_card.h"
#include "app/l10n/app_localizations.h"
#include "engine/testing/fake_loop.h"
#include "share_support.h"

namespace vantrel {
namespace {

using share_test::articleItem;
using share_test::segment;

const std::string kSite = AppConfig::websiteUrl();

// Items work out their age on the loop's clock.
class ShareTextsTest : public ::testing::Test {
  engine::testing::FakeLoop loop_;
};
class StoryCardContentTest : public ::testing::Test {
  engine::testing::FakeLoop loop_;
};

// The value of `key` in the query of `address`, decoded; fails the test when it is missing.
std::string queryValue(const std::string& address, const std::string& key) {
  const auto question = address.find('?');
  // An address without '?' is parsed whole. For example, "sms:&body=..." has no '?', so the
  // messages case passes it with its first four characters cut off.
  const std::string query = question == std::string::npos ? address : address.substr(question + 1);
  const auto pairs = url_encoding::parseQuery(query);
  const std::string* value = url_encoding::findValue(pairs, key);
  if (!value) {
    ADD_FAILURE() << "no " << key << " in " << address;
    return {};
  }
  return *value;
}

TEST_F(ShareTextsTest, ViralTextOfAnArticle) {
  // Spaces around the title and the description are trimmed in both texts.
  auto item = articleItem("  Comet lights up the sky  ", " Seen from three continents. ");
  EXPECT_EQ(viralShareText(*item),
            "🎙️ Comet lights up the sky\n\nSeen from three continents."
            "\n\n🎧 Listen on Vantrel: " +
                kSite);
  EXPECT_EQ(copyLinkText(*item), "Comet lights up the sky\n" + kSite);
}

TEST_F(ShareTextsTest, EmptyTitleKeepsTheShapeAndLinksTheSiteAlone) {
  FeedItem item = *articleItem("x", "");
  item.title = "   ";
  // A blank title still gives the leading symbol line and both blank-line breaks, while the
  // copy-link text falls back to the site alone.
  EXPECT_EQ(viralShareText(item), "\U0001F399\uFE0F \n\n\n\n🎧 Listen on Vantrel: " + kSite);
  EXPECT_EQ(copyLinkText(item), kSite);
}

TEST_F(ShareTextsTest, SegmentWithItsRecordSharesTheSegmentsOwnText) {
  auto s = segment("horoscope", "aries", "Bold starts", "Short", "A day for beginnings.");
  auto item = FeedItem::fromSegment(s);
  EXPECT_EQ(viralShareText(*item), s.toShareText());
  EXPECT_EQ(
      viralShareText(*item),
      "HOROSCOPE • aries\n\nBold starts\n\nA day for beginnings.\n\nListen on Vantrel: " + kSite);
  // A segment-tagged item that lost its record falls back to the article form.
  FeedItem bare = *item;
  bare.segment.reset();
  // rfind with position 0 tests for a prefix: the bare item's text begins with the article form's
  // title line.
  EXPECT_EQ(viralShareText(bare).rfind("🎙️ Bold starts\n\n", 0), 0u);
}

// Every target's address carries the texts whole, whatever characters they hold: decoding the
// query gives back exactly the share text, and nothing in the title adds a parameter.
TEST_F(ShareTextsTest, AddressesCarryTheTextsWhole) {
  // Each title holds characters that a query could split or misread if left unencoded: spaces, &,
  // #, ?, =, %, + and non-ASCII text.
  const std::vector<std::string> titles = {
      "Two words",        "Salt & pepper",         "Issue #42 ? yes=no",
      "Launch 🚀 day 🎉", "Київ святкує перемогу", "100% sure + more"};
  struct Case {
    ShareChannel channel;
    std::string prefix;
    std::string fallbackPrefix;  // empty: no fallback
  };
  const std::vector<Case> cases = {
      {ShareChannel::x, "twitter://post?message=", "https://x.com/intent/tweet?text="},
      {ShareChannel::threads,
       "threads://intent/post?text=", "https://www.threads.net/intent/post?text="},
      {ShareChannel::telegram, "tg://msg_url?url=", "https://t.me/share/url?url="},
      {ShareChannel::whatsapp, "whatsapp://send?text=", "https://api.whatsapp.com/send?text="},
      {ShareChannel::messages, "sms:&body=", ""},
      {ShareChannel::mail, "mailto:?subject=", ""},
  };
  for (const auto& title : titles) {
    auto item = articleItem(title, "Body with & and # and ?");
    const std::string text = viralShareText(*item);
    for (const auto& c : cases) {
      SCOPED_TRACE(title + " / " + c.prefix);
      const auto links = channelAddresses(c.channel, *item);
      EXPECT_EQ(links.address.rfind(c.prefix, 0), 0u) << links.address;
      // No raw space, '#' or newline may remain anywhere in an address.
      for (char bad : {' ', '#', '\n'}) EXPECT_EQ(links.address.find(bad), std::string::npos);
      if (c.fallbackPrefix.empty()) {
        EXPECT_TRUE(links.fallbacks.empty());
      } else {
        ASSERT_EQ(links.fallbacks.size(), 1u);
        EXPECT_EQ(links.fallbacks[0].rfind(c.fallbackPrefix, 0), 0u) << links.fallbacks[0];
      }
      switch (c.channel) {
        case ShareChannel::x:
          EXPECT_EQ(queryValue(links.address, "message"), text);
          EXPECT_EQ(queryValue(links.fallbacks[0], "text"), text);
          break;
        case ShareChannel::threads:
        case ShareChannel::whatsapp:
          EXPECT_EQ(queryValue(links.address, "text"), text);
          EXPECT_EQ(queryValue(links.fallbacks[0], "text"), text);
          break;
        case ShareChannel::telegram:
          // Telegram carries the site as url and the text as text, exactly two parameters in each
          // of its addresses.
          for (const auto& a : {links.address, links.fallbacks[0]}) {
            EXPECT_EQ(queryValue(a, "url"), kSite);
            EXPECT_EQ(queryValue(a, "text"), text);
            EXPECT_EQ(url_encoding::parseQuery(a.substr(a.find('?') + 1)).size(), 2u);
          }
          break;
        case ShareChannel::messages:
          EXPECT_EQ(queryValue(links.address.substr(4), "body"), text);
          break;
        case ShareChannel::mail:
          EXPECT_EQ(queryValue(links.address, "subject"), title);
          EXPECT_EQ(queryValue(links.address, "body"), text);
          // substr(8) drops "mailto:?", which must leave exactly the subject and body parameters.
          EXPECT_EQ(url_encoding::parseQuery(links.address.substr(8)).size(), 2u);
          break;
      }
    }
    // The sharer address carries the site as u and the share text as quote.
    const std::string facebook = facebookSharerAddress(*item);
    EXPECT_EQ(facebook.rfind("https://www.facebook.com/sharer/sharer.php?u=", 0), 0u);
    EXPECT_EQ(queryValue(facebook, "u"), kSite);
    EXPECT_EQ(queryValue(facebook, "quote"), text);
  }
}

// ---- the story card's texts ------------------------------------------------------------------

TEST_F(StoryCardContentTest, SegmentTitleRules) {
  const auto& en = lookupAppLocalizations("en");
  const auto& uk = lookupAppLocalizations("uk");
  struct Case {
    const char* name;
    DailySegment segment;
    const AppLocalizations* texts;
    std::string expected;
  };
  // Each case checks one rule. A horoscope shows its localised sign, matched after trimming and
  // ignoring case. An unknown subcategory such as full_moon becomes "Full Moon".
  const std::vector<Case> cases = {
      {"horoscope shows the sign, not its own title",
       segment("horoscope", "aries", "Bold starts", "", ""), &en, "Aries"},
      {"category matched trimmed and in any case",
       segment("  Horoscope ", " Leo ", "Bright", "", ""), &uk, "Лев"},
      {"other segments show their trimmed title", segment("births", "science", "  Ada  ", "", ""),
       &en, "Ada"},
      {"untitled segment shows its subcategory", segment("births", "science", "  ", "", ""), &uk,
       "Наука"},
      {"an unknown subcategory in title case", segment("events", "full_moon", "", "", ""), &en,
       "Full Moon"},
  };
  for (const auto& c : cases) {
    auto item = FeedItem::fromSegment(c.segment);
    EXPECT_EQ(segmentCardTitle(c.segment, *item, *c.texts), c.expected) << c.name;
  }
  auto article = articleItem("Plain title", "d");
  // Without a segment record, the item's own title is used.
  EXPECT_EQ(segmentCardTitle(std::nullopt, *article, en), "Plain title");
}

TEST_F(StoryCardContentTest, SegmentBodyRules) {
  // Precedence, traced through the cases: trimmed segment content, then its trimmed short summary,
  // then the item's description, even when a full article is set. Without a segment, the trimmed
  // full article comes first, falling back to the description when it is blank or absent.
  FeedItem item = *FeedItem::fromSegment(segment("spiritual", "", "t", "summary", ""));
  item.description = "the description";
  item.fullArticle = "  the full text  ";
  EXPECT_EQ(segmentCardBody(segment("spiritual", "", "t", "short", "  content  "), item),
            "content");
  EXPECT_EQ(segmentCardBody(segment("spiritual", "", "t", " short ", "   "), item), "short");
  EXPECT_EQ(segmentCardBody(segment("spiritual", "", "t", "  ", ""), item), "the description");
  EXPECT_EQ(segmentCardBody(std::nullopt, item), "the full text");
  item.fullArticle = "   ";
  EXPECT_EQ(segmentCardBody(std::nullopt, item), "the description");
  item.fullArticle.reset();
  EXPECT_EQ(segmentCardBody(std::nullopt, item), "the description");
}

TEST_F(StoryCardContentTest, FromFeedItemForArticlesAndSegments) {
  const auto& es = lookupAppLocalizations("es");
  auto article = articleItem("Título", "Resumen", "https://pics.example/a.jpg");
  // An article keeps its title, summary and image, and its category shows through the es texts.
  auto a = StoryCardContent::fromFeedItem(*article, es);
  EXPECT_TRUE(a.isArticle);
  EXPECT_EQ(a.title, "Título");
  EXPECT_EQ(a.body, "Resumen");
  EXPECT_EQ(a.imageUrl, "https://pics.example/a.jpg");
  EXPECT_EQ(a.categoryLabel, "Ciencia y espacio");

  auto horoscope = FeedItem::fromSegment(segment("horoscope", "gemini", "x", "s", "Body"));
  auto s = StoryCardContent::fromFeedItem(*horoscope, es);
  EXPECT_FALSE(s.isArticle);
  EXPECT_EQ(s.title, "Géminis");
  EXPECT_EQ(s.body, "Body");
  EXPECT_EQ(s.imageUrl, std::nullopt);
  EXPECT_EQ(s.categoryLabel, "Horóscopo del día");

  // A segment-tagged item without its record: no category, the item's title and description.
  FeedItem bare = *horoscope;
  bare.segment.reset();
  bare.description = "desc";
  bare.fullArticle.reset();
  auto b = StoryCardContent::fromFeedItem(bare, es);
  EXPECT_FALSE(b.isArticle);
  EXPECT_EQ(b.categoryLabel, "");
  EXPECT_EQ(b.title, bare.title);
  EXPECT_EQ(b.body, "desc");
}

TEST_F(StoryCardContentTest, HeaderLabelLeavesOutEmptyParts) {
  // Category and age are joined with " · " only when both are non-empty; otherwise whichever one
  // is set stands alone.
  StoryCardContent c;
  c.categoryLabel = "Sports";
  c.age = "5m ago";
  EXPECT_EQ(c.headerLabel(), "Sports · 5m ago");
  c.age = "";
  EXPECT_EQ(c.headerLabel(), "Sports");
  c.categoryLabel = "";
  c.age = "2h ago";
  EXPECT_EQ(c.headerLabel(), "2h ago");
}

TEST_F(StoryCardContentTest, FooterShowsTheSiteWithoutScheme) {
  const std::string footer = storyCardFooter();
  EXPECT_EQ(footer.rfind("@vantrel • ", 0), 0u);
  EXPECT_EQ(footer.find("://"), std::string::npos);
  // Looks for the site with its scheme and "://" cut off.
  EXPECT_NE(footer.find(kSite.substr(kSite.find("://") + 3)), std::string::npos);
}

}  // namespace
}  // namespace vantrel
