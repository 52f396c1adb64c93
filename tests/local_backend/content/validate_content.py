#!/usr/bin/env python3
"""Checks the demo content of the local backend (local_backend/content) against the rules the app
and the seed rely on. `validate(content)` returns a list of error texts; run as a script it prints
them and exits non-zero when there are any.

The vocabularies below are the app's own keys; an article filed under a misspelt category would
never show up under its chip, so they are compared exactly.
"""

import json
import re
import sys
from collections import Counter, defaultdict
from pathlib import Path

CATEGORY_KEYS = [
    "Society & Human Rights", "Lifestyle & Travel", "Crypto & Web3", "Art & Culture",
    "Environment & Climate", "Health & Wellness", "Entertainment & Cinema", "Sports",
    "Science & Space", "Business & Economy", "Technology & AI", "World News", "Good News",
    "Inspiring People", "Trending Now", "Future & Innovation",
]
REGIONS = ["North America", "Latin America", "Europe", "Asia", "Africa", "Middle East", "Oceania"]
GLOBAL_REGION = "Global"
ZODIAC_IDS = ["aries", "taurus", "gemini", "cancer", "leo", "virgo", "libra", "scorpio",
              "sagittarius", "capricorn", "aquarius", "pisces"]
SEGMENT_CATEGORIES = ["spiritual", "horoscope", "holidays", "births", "events"]
BIRTHS_SUBCATEGORIES = ["science", "arts", "history"]
LANGUAGES = ["en", "es", "uk"]
LANG_SUFFIX = {"en": "", "es": "_es", "uk": "_uk"}
DAY_OFFSETS = [0, -1, -2, -3, -4]
# Feed freshness buckets, in minutes: under 3 h, under 8 h, under 24 h, older.
FRESHNESS_LIMITS = [180, 480, 1440]

UUID_RE = re.compile(r"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
CYRILLIC_RE = re.compile(r"[\u0400-\u04FF]")
LATIN_RE = re.compile(r"[A-Za-z]")
SOURCE_URL_RE = re.compile(r"^https://example\.(org|com|net)/\S+$")

ARTICLE_REQUIRED = {
    "id": str, "title": str, "summary": str, "full_article": str,
    "title_es": str, "summary_es": str, "full_article_es": str,
    "title_uk": str, "summary_uk": str, "full_article_uk": str,
    "categories": list, "regions": list, "tags": list, "is_hot": bool,
    "read_time_minutes": int, "importance_score": (int, float),
    "source_name": str, "source_url": str, "created_minutes_ago": int,
    "narration": dict, "image": str,
}
ARTICLE_OPTIONAL = {
    "published_minutes_ago": int,
    "source_name_2": str, "source_url_2": str, "source_name_3": str, "source_url_3": str,
}
SEGMENT_FIELDS = {
    "id": str, "day_offset": int, "language": str, "category": str, "subcategory": str,
    "title": str, "summary_short": str, "content_body": str, "is_bundle": bool, "audio": str,
}
USER_FIELDS = {
    "id": str, "email": str, "full_name": str, "preferred_language": str,
    "preferred_region": str, "selected_categories": list, "has_completed_setup": bool,
}


def load_content(root):
    """Reads the content folder into {"articles": [...], "segments": [...], "users": [...]}.
    Parse errors are returned as error texts instead of raised."""
    root = Path(root)
    errors = []
    content = {"articles": [], "segments": [], "users": []}

    def read_array(path):
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as e:
            errors.append(f"{path.name}: not valid JSON: {e}")
            return []
        if not isinstance(data, list) or not all(isinstance(x, dict) for x in data):
            errors.append(f"{path.name}: must be a JSON array of objects")
            return []
        return data

    for kind in ("articles", "segments"):
        files = sorted((root / kind).glob("*.json"))
        if not files:
            errors.append(f"{kind}/: no JSON files")
        for f in files:
            content[kind].extend(read_array(f))
    content["users"] = read_array(root / "users.json")
    return content, errors


def _check_fields(label, obj, required, optional=None):
    errors = []
    optional = optional or {}
    for name, kind in required.items():
        if name not in obj:
            errors.append(f"{label}: missing field {name}")
        elif not isinstance(obj[name], kind) or (kind is int and isinstance(obj[name], bool)):
            errors.append(f"{label}: field {name} has the wrong type")
    for name, kind in optional.items():
        if name in obj and not isinstance(obj[name], kind):
            errors.append(f"{label}: field {name} has the wrong type")
    for name in obj:
        if name not in required and name not in optional:
            errors.append(f"{label}: unknown field {name}")
    return errors


def _text_errors(label, lang, text, english=None):
    errors = []
    if not isinstance(text, str) or not text.strip():
        return [f"{label}: empty {lang} text"]
    if lang == "uk" and not CYRILLIC_RE.search(text):
        errors.append(f"{label}: Ukrainian text without Cyrillic letters")
    if lang in ("en", "es") and CYRILLIC_RE.search(text):
        errors.append(f"{label}: {lang} text contains Cyrillic letters")
    if lang == "es" and english is not None and text.strip() == english.strip():
        errors.append(f"{label}: Spanish text is the English text")
    return errors


def validate_articles(articles):
    errors = []
    if len(articles) < 60:
        errors.append(f"only {len(articles)} articles, need at least 60")
    categories_seen, regions_seen, buckets = Counter(), Counter(), Counter()
    originals = 0
    hot = 0
    for i, a in enumerate(articles):
        label = f"article {a.get('id', i)}"
        field_errors = _check_fields(label, a, ARTICLE_REQUIRED, ARTICLE_OPTIONAL)
        errors += field_errors
        if field_errors:
            continue
        aid = a["id"]
        for lang in LANGUAGES:
            sfx = LANG_SUFFIX[lang]
            for base in ("title", "summary", "full_article"):
                english = a[base] if lang == "es" else None
                errors += _text_errors(f"{label} {base}{sfx}", lang, a[base + sfx], english)
            paragraphs = [p for p in a["full_article" + sfx].split("\n\n") if p.strip()]
            if not 3 <= len(paragraphs) <= 5:
                errors.append(f"{label}: full_article{sfx} has {len(paragraphs)} paragraphs, want 3 to 5")
        if set(a["narration"]) != set(LANGUAGES):
            errors.append(f"{label}: narration must have exactly en, es and uk")
        for lang in LANGUAGES:
            if a["narration"].get(lang) != f"narration/{aid}/{lang}.m4a":
                errors.append(f"{label}: narration {lang} path must be narration/<id>/{lang}.m4a")
        if a["image"] != f"pictures/{aid}.jpg":
            errors.append(f"{label}: image path must be pictures/<id>.jpg")
        if not a["categories"]:
            errors.append(f"{label}: no categories")
        for c in a["categories"]:
            if c not in CATEGORY_KEYS:
                errors.append(f"{label}: unknown category {c!r}")
            categories_seen[c] += 1
        if not a["regions"]:
            errors.append(f"{label}: no regions")
        for r in a["regions"]:
            if r not in REGIONS and r != GLOBAL_REGION:
                errors.append(f"{label}: unknown region {r!r}")
            regions_seen[r] += 1
        if not all(isinstance(t, str) and t.strip() for t in a["tags"]):
            errors.append(f"{label}: tags must be non-empty texts")
        if a["read_time_minutes"] <= 0:
            errors.append(f"{label}: read_time_minutes must be positive")
        if not 0 <= a["importance_score"] <= 100:
            errors.append(f"{label}: importance_score outside 0..100")
        created = a["created_minutes_ago"]
        if created < 0:
            errors.append(f"{label}: created_minutes_ago is negative")
        published = a.get("published_minutes_ago")
        if published is not None and published < created:
            errors.append(f"{label}: published after it was ingested")
        buckets[sum(created >= limit for limit in FRESHNESS_LIMITS)] += 1
        sources = [(a["source_name"], a["source_url"])]
        for n in (2, 3):
            name, url = a.get(f"source_name_{n}"), a.get(f"source_url_{n}")
            if (name is None) != (url is None):
                errors.append(f"{label}: source {n} needs both a name and a link")
            elif name is not None:
                sources.append((name, url))
        for name, url in sources:
            if not name.strip():
                errors.append(f"{label}: empty source name")
            if not SOURCE_URL_RE.match(url):
                errors.append(f"{label}: source link {url!r} is not on an example domain")
        if any(t.strip().lower() == "original" for t in a["tags"]):
            originals += 1
            if len(sources) < 2:
                errors.append(f"{label}: an original needs at least two sources")
        hot += a["is_hot"]
    for c in CATEGORY_KEYS:
        if not categories_seen[c]:
            errors.append(f"no article in category {c!r}")
    for r in REGIONS + [GLOBAL_REGION]:
        if not regions_seen[r]:
            errors.append(f"no article for region {r!r}")
    for b in range(len(FRESHNESS_LIMITS) + 1):
        if not buckets[b]:
            errors.append(f"no article in freshness bucket {b + 1}")
    if originals < 6:
        errors.append(f"only {originals} originals, need at least 6")
    if not 0 < hot < len(articles):
        errors.append("some articles must be hot and some not")
    return errors


def validate_segments(segments):
    errors = []
    by_day_lang = defaultdict(list)
    by_key = defaultdict(dict)
    for i, s in enumerate(segments):
        label = f"segment {s.get('id', i)}"
        field_errors = _check_fields(label, s, SEGMENT_FIELDS)
        errors += field_errors
        if field_errors:
            continue
        if s["day_offset"] not in DAY_OFFSETS:
            errors.append(f"{label}: day_offset {s['day_offset']} outside 0..-4")
        if s["language"] not in LANGUAGES:
            errors.append(f"{label}: unknown language {s['language']!r}")
            continue
        if s["category"] not in SEGMENT_CATEGORIES:
            errors.append(f"{label}: unknown category {s['category']!r}")
        if not s["subcategory"].strip():
            errors.append(f"{label}: empty subcategory")
        if s["audio"] != f"narration/segments/{s['id']}/{s['language']}.m4a":
            errors.append(f"{label}: audio path must be narration/segments/<id>/<lang>.m4a")
        by_day_lang[(s["day_offset"], s["language"])].append(s)
        key = (s["day_offset"], s["category"], s["subcategory"])
        if s["language"] in by_key[key]:
            errors.append(f"{label}: two {s['language']} segments for {key}")
        by_key[key][s["language"]] = s
    for key, langs in by_key.items():
        if set(langs) != set(LANGUAGES):
            errors.append(f"segment {key} is missing languages {sorted(set(LANGUAGES) - set(langs))}")
        english = langs.get("en")
        for lang, s in langs.items():
            for field in ("title", "summary_short", "content_body"):
                errors += _text_errors(f"segment {s['id']} {field}", lang, s[field],
                                       english[field] if english and lang == "es" else None)
    for day in DAY_OFFSETS:
        for lang in LANGUAGES:
            day_segments = by_day_lang.get((day, lang), [])
            label = f"day {day} {lang}"
            horoscopes = Counter(s["subcategory"] for s in day_segments if s["category"] == "horoscope")
            if sorted(horoscopes.elements()) != sorted(ZODIAC_IDS):
                errors.append(f"{label}: horoscopes must be one per zodiac sign, got {dict(horoscopes)}")
            births = Counter(s["subcategory"] for s in day_segments if s["category"] == "births")
            if sorted(births.elements()) != sorted(BIRTHS_SUBCATEGORIES):
                errors.append(f"{label}: births must be one each of science, arts and history, got {dict(births)}")
            for category in ("spiritual", "holidays", "events"):
                if not any(s["category"] == category for s in day_segments):
                    errors.append(f"{label}: no {category} segment")
    return errors


def validate_users(users):
    errors = []
    if not any(u.get("email") == "demo@vantrel.app" for u in users):
        errors.append("users.json: no demo user demo@vantrel.app")
    for i, u in enumerate(users):
        label = f"user {u.get('email', i)}"
        field_errors = _check_fields(label, u, USER_FIELDS)
        errors += field_errors
        if field_errors:
            continue
        if not u["full_name"].strip():
            errors.append(f"{label}: empty full_name")
        if u["preferred_language"] not in LANGUAGES:
            errors.append(f"{label}: unknown language {u['preferred_language']!r}")
        if u["preferred_region"] not in REGIONS:
            errors.append(f"{label}: unknown region {u['preferred_region']!r}")
        if not u["selected_categories"] or any(c not in CATEGORY_KEYS for c in u["selected_categories"]):
            errors.append(f"{label}: selected_categories must be known category keys")
        if u["has_completed_setup"] is not True:
            errors.append(f"{label}: the demo profile must have finished set-up")
    return errors


def validate_ids(content):
    errors = []
    ids = Counter()
    for kind in ("articles", "segments", "users"):
        for item in content[kind]:
            item_id = item.get("id")
            if not isinstance(item_id, str) or not UUID_RE.match(item_id):
                errors.append(f"{kind}: id {item_id!r} is not a lower-case UUID")
            else:
                ids[item_id] += 1
    for item_id, n in ids.items():
        if n > 1:
            errors.append(f"id {item_id} is used {n} times")
    return errors


def validate(content):
    return (validate_ids(content) + validate_articles(content["articles"])
            + validate_segments(content["segments"]) + validate_users(content["users"]))


def main(argv):
    if len(argv) != 2:
        print(f"usage: {argv[0]} CONTENT_DIR", file=sys.stderr)
        return 2
    content, errors = load_content(argv[1])
    errors += validate(content)
    for e in errors:
        print(e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
