#!/usr/bin/env python3
"""The demo content passes every rule, and each rule catches the fault it exists for.

Usage: content_test.py CONTENT_DIR [unittest options]
"""

import copy
import json
import sys
import tempfile
import unittest
from pathlib import Path

import validate_content as vc

CONTENT_DIR = None


def load():
    content, errors = vc.load_content(CONTENT_DIR)
    assert not errors, errors
    return content


class ShippedContentTest(unittest.TestCase):
    def test_content_has_no_rule_violations(self):
        content, errors = vc.load_content(CONTENT_DIR)
        errors += vc.validate(content)
        self.assertEqual(errors, [], "\n".join(errors))

    def test_every_category_and_region_has_several_articles(self):
        # A feed filtered to one chip should never be a single story.
        articles = load()["articles"]
        for key in vc.CATEGORY_KEYS:
            with self.subTest(category=key):
                self.assertGreaterEqual(sum(key in a["categories"] for a in articles), 4)
        for region in vc.REGIONS + [vc.GLOBAL_REGION]:
            with self.subTest(region=region):
                self.assertGreaterEqual(sum(region in a["regions"] for a in articles), 4)

    def test_every_segment_category_each_day_in_every_language(self):
        segments = load()["segments"]
        for day in vc.DAY_OFFSETS:
            for lang in vc.LANGUAGES:
                got = {s["category"] for s in segments if s["day_offset"] == day and s["language"] == lang}
                self.assertEqual(got, set(vc.SEGMENT_CATEGORIES), f"day {day} {lang}")

    def test_demo_user_carries_no_password(self):
        # The seed generates the demo password per data dir; a password in the repository would
        # open every seeded backend.
        for user in load()["users"]:
            self.assertFalse(any("pass" in k.lower() or "secret" in k.lower() for k in user), user.keys())


def first(items, **where):
    return next(i for i in items if all(i.get(k) == v for k, v in where.items()))


def set_es_equal_en(c):
    a = c["articles"][0]
    a["summary_es"] = a["summary"]


def latin_ukrainian(c):
    c["articles"][1]["title_uk"] = "Plain English title"


def drop_uk_narration(c):
    del c["articles"][2]["narration"]["uk"]


def narration_escapes(c):
    a = c["articles"][3]
    a["narration"]["en"] = f"narration/{a['id']}/../../../etc/en.m4a"


def misspelt_category(c):
    c["articles"][4]["categories"] = ["Technology & Ai"]


def remove_category_everywhere(c):
    for a in c["articles"]:
        a["categories"] = [k for k in a["categories"] if k != "Sports"] or ["World News"]


def duplicate_id(c):
    c["segments"][5]["id"] = c["articles"][0]["id"]


def non_uuid_id(c):
    c["articles"][6]["id"] = "article-7"


def original_with_one_source(c):
    a = next(a for a in c["articles"] if "original" in a["tags"])
    for k in ("source_name_2", "source_url_2", "source_name_3", "source_url_3"):
        a.pop(k, None)


def too_few_originals(c):
    for a in c["articles"]:
        a["tags"] = [t for t in a["tags"] if t != "original"]


def no_fresh_articles(c):
    for a in c["articles"]:
        a["created_minutes_ago"] = max(a["created_minutes_ago"], 200)
        if "published_minutes_ago" in a:
            a["published_minutes_ago"] = max(a["published_minutes_ago"], 200)


def real_source_domain(c):
    c["articles"][7]["source_url"] = "https://news.example-not-reserved.com/story"


def one_paragraph(c):
    a = c["articles"][8]
    a["full_article_es"] = a["full_article_es"].replace("\n\n", " ")


def typo_field(c):
    a = c["articles"][9]
    a["summery_es"] = a.pop("summary_es")


def too_few_articles(c):
    del c["articles"][59:]


def missing_horoscope(c):
    c["segments"].remove(first(c["segments"], day_offset=-2, language="es", category="horoscope",
                               subcategory="leo"))


def doubled_horoscope(c):
    s = first(c["segments"], day_offset=0, language="uk", category="horoscope", subcategory="virgo")
    s["subcategory"] = "libra"


def missing_births_arts(c):
    c["segments"] = [s for s in c["segments"]
                     if not (s["day_offset"] == -3 and s["category"] == "births" and s["subcategory"] == "arts")]


def no_events_one_day(c):
    c["segments"] = [s for s in c["segments"] if not (s["day_offset"] == -1 and s["category"] == "events")]


def segment_day_out_of_range(c):
    c["segments"][0]["day_offset"] = -5


def spanish_segment_in_english(c):
    en = first(c["segments"], day_offset=-4, language="en", category="events")
    es = first(c["segments"], day_offset=-4, language="es", category="events", subcategory=en["subcategory"])
    es["content_body"] = en["content_body"]


def segment_audio_elsewhere(c):
    s = c["segments"][3]
    s["audio"] = f"narration/{s['id']}/{s['language']}.m4a"


def unknown_segment_category(c):
    first(c["segments"], category="holidays")["category"] = "holiday"


def demo_user_unfinished(c):
    c["users"][0]["has_completed_setup"] = False


def demo_user_missing(c):
    c["users"][0]["email"] = "someone@vantrel.app"


# (what is broken, expected part of an error text)
MUTATIONS = [
    (set_es_equal_en, "Spanish text is the English text"),
    (latin_ukrainian, "Ukrainian text without Cyrillic"),
    (drop_uk_narration, "narration must have exactly en, es and uk"),
    (narration_escapes, "narration en path must be"),
    (misspelt_category, "unknown category 'Technology & Ai'"),
    (remove_category_everywhere, "no article in category 'Sports'"),
    (duplicate_id, "is used 2 times"),
    (non_uuid_id, "is not a lower-case UUID"),
    (original_with_one_source, "an original needs at least two sources"),
    (too_few_originals, "need at least 6"),
    (no_fresh_articles, "no article in freshness bucket 1"),
    (real_source_domain, "is not on an example domain"),
    (one_paragraph, "full_article_es has 1 paragraphs"),
    (typo_field, "unknown field summery_es"),
    (too_few_articles, "only 59 articles"),
    (missing_horoscope, "day -2 es: horoscopes must be one per zodiac sign"),
    (doubled_horoscope, "day 0 uk: horoscopes must be one per zodiac sign"),
    (missing_births_arts, "day -3 en: births must be one each"),
    (no_events_one_day, "day -1 uk: no events segment"),
    (segment_day_out_of_range, "day_offset -5 outside"),
    (spanish_segment_in_english, "Spanish text is the English text"),
    (segment_audio_elsewhere, "audio path must be narration/segments/<id>/<lang>.m4a"),
    (unknown_segment_category, "unknown category 'holiday'"),
    (demo_user_unfinished, "must have finished set-up"),
    (demo_user_missing, "no demo user demo@vantrel.app"),
]


class RulesCatchFaultsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.content = load()

    def test_each_fault_is_reported(self):
        for mutate, expected in MUTATIONS:
            with self.subTest(fault=mutate.__name__):
                broken = copy.deepcopy(self.content)
                mutate(broken)
                errors = vc.validate(broken)
                self.assertTrue(any(expected in e for e in errors),
                                f"expected an error containing {expected!r}, got {errors[:5]}")

    def test_files_that_do_not_parse_are_reported(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            (root / "articles").mkdir()
            (root / "segments").mkdir()
            (root / "articles" / "a.json").write_text('[{"id": "x",}]', encoding="utf-8")
            (root / "segments" / "s.json").write_text('{"not": "an array"}', encoding="utf-8")
            (root / "users.json").write_text(json.dumps([]), encoding="utf-8")
            _, errors = vc.load_content(root)
            self.assertTrue(any(e.startswith("a.json: not valid JSON") for e in errors), errors)
            self.assertIn("s.json: must be a JSON array of objects", errors)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CONTENT_DIR = sys.argv.pop(1)
    unittest.main()
