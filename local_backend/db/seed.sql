-- Loads the demo content (see local_backend/content/README.md) as an upsert. Run on every start:
-- dates are recomputed from the relative fields against the day of loading and media URLs from
-- this instance's site URL, so a restart on another day or port leaves the rows right.
--
-- psql variables: articles_file, segments_file, users_file (JSON arrays prepared by
-- local_backend/run), password_file (the demo password), reset_password (true when that password
-- was just generated), site_url, today (the local calendar day, YYYY-MM-DD).
--
-- The JSON travels as psql-quoted literals (:'…'), never spliced into SQL text.
\set ON_ERROR_STOP 1
\set articles_json `cat :'articles_file'`
\set segments_json `cat :'segments_file'`
\set users_json `cat :'users_file'`
\set demo_password `cat :'password_file'`

begin;

create function pg_temp.media_url(site text, path text) returns text
language sql immutable
as $$
  select case when nullif(btrim(path), '') is null then null
              else rtrim(site, '/') || '/storage/v1/object/public/' || ltrim(btrim(path), '/')
         end
$$;

create function pg_temp.text_list(value jsonb) returns text[]
language sql immutable
as $$
  select case jsonb_typeof(value)
           when 'array' then array(select jsonb_array_elements_text(value))
           when 'string' then array[value #>> '{}']
           else '{}'::text[]
         end
$$;

insert into public.articles as t (
  id, title, summary, categories, read_time_minutes, is_hot, published_at, created_at, image_url,
  full_article, title_uk, summary_uk, full_article_uk, title_es, summary_es, full_article_es,
  importance_score, source_name, source_url, source_name_2, source_url_2, source_name_3,
  source_url_3, audio_url_en, audio_url_uk, audio_url_es, regions, tags, is_generating_audio)
select (a ->> 'id')::uuid,
       coalesce(a ->> 'title', ''),
       coalesce(a ->> 'summary', ''),
       pg_temp.text_list(a -> 'categories'),
       (a ->> 'read_time_minutes')::int,
       coalesce((a ->> 'is_hot')::boolean, false),
       now() - make_interval(mins => (a ->> 'published_minutes_ago')::int),
       now() - make_interval(mins => coalesce((a ->> 'created_minutes_ago')::int, 0)),
       pg_temp.media_url(:'site_url', a ->> 'image'),
       a ->> 'full_article',
       a ->> 'title_uk', a ->> 'summary_uk', a ->> 'full_article_uk',
       a ->> 'title_es', a ->> 'summary_es', a ->> 'full_article_es',
       (a ->> 'importance_score')::double precision,
       a ->> 'source_name', a ->> 'source_url',
       a ->> 'source_name_2', a ->> 'source_url_2',
       a ->> 'source_name_3', a ->> 'source_url_3',
       pg_temp.media_url(:'site_url', a #>> '{narration,en}'),
       pg_temp.media_url(:'site_url', a #>> '{narration,uk}'),
       pg_temp.media_url(:'site_url', a #>> '{narration,es}'),
       pg_temp.text_list(a -> 'regions'),
       -- The tags column holds the list as an array literal, e.g. {original,climate}.
       case jsonb_typeof(a -> 'tags')
         when 'string' then a ->> 'tags'
         else pg_temp.text_list(a -> 'tags')::text
       end,
       false
from jsonb_array_elements(:'articles_json'::jsonb) as a
on conflict (id) do update set
  title = excluded.title, summary = excluded.summary, categories = excluded.categories,
  read_time_minutes = excluded.read_time_minutes, is_hot = excluded.is_hot,
  published_at = excluded.published_at, created_at = excluded.created_at,
  image_url = excluded.image_url, full_article = excluded.full_article,
  title_uk = excluded.title_uk, summary_uk = excluded.summary_uk,
  full_article_uk = excluded.full_article_uk, title_es = excluded.title_es,
  summary_es = excluded.summary_es, full_article_es = excluded.full_article_es,
  importance_score = excluded.importance_score, source_name = excluded.source_name,
  source_url = excluded.source_url, source_name_2 = excluded.source_name_2,
  source_url_2 = excluded.source_url_2, source_name_3 = excluded.source_name_3,
  source_url_3 = excluded.source_url_3, audio_url_en = excluded.audio_url_en,
  audio_url_uk = excluded.audio_url_uk, audio_url_es = excluded.audio_url_es,
  regions = excluded.regions, tags = excluded.tags,
  is_generating_audio = excluded.is_generating_audio;

-- Segments carry no time: the start of their day plus their position in the file keeps the
-- order stable from one load to the next.
insert into public.daily_segments as t (
  id, publish_date, language, category, subcategory, title, summary_short, content_body,
  is_bundle, created_at, audio_url)
select (s ->> 'id')::uuid,
       (:'today')::date + coalesce((s ->> 'day_offset')::int, 0),
       lower(coalesce(s ->> 'language', 'en')),
       coalesce(s ->> 'category', ''),
       coalesce(s ->> 'subcategory', ''),
       coalesce(s ->> 'title', ''),
       coalesce(s ->> 'summary_short', s ->> 'summary', ''),
       coalesce(s ->> 'content_body', s ->> 'content', ''),
       coalesce((s ->> 'is_bundle')::boolean, false),
       ((:'today')::date + coalesce((s ->> 'day_offset')::int, 0))::timestamp::timestamptz
         + make_interval(secs => coalesce((s ->> '_position')::int, 0)),
       pg_temp.media_url(:'site_url', s ->> 'audio')
from jsonb_array_elements(:'segments_json'::jsonb) as s
on conflict (id) do update set
  publish_date = excluded.publish_date, language = excluded.language,
  category = excluded.category, subcategory = excluded.subcategory, title = excluded.title,
  summary_short = excluded.summary_short, content_body = excluded.content_body,
  is_bundle = excluded.is_bundle, created_at = excluded.created_at,
  audio_url = excluded.audio_url;

-- Demo accounts: made once. Their profile is not overwritten later, so changes made in the app
-- survive a restart; the password changes only when run generated a new one.
create temporary table seed_users on commit drop as
select (u ->> 'id')::uuid as id,
       btrim(u ->> 'email') as email,
       coalesce(u ->> 'full_name', split_part(u ->> 'email', '@', 1)) as full_name,
       coalesce(u ->> 'preferred_language', 'en') as preferred_language,
       coalesce(u ->> 'preferred_region', 'North America') as preferred_region,
       pg_temp.text_list(u -> 'selected_categories') as selected_categories,
       coalesce((u ->> 'has_completed_setup')::boolean, true) as has_completed_setup
from jsonb_array_elements(:'users_json'::jsonb) as u
-- An address that someone already registered under another id is left to its owner.
where not exists (select 1 from auth.users x
                  where lower(x.email) = lower(btrim(u ->> 'email'))
                    and x.id <> (u ->> 'id')::uuid);

insert into auth.users as t (id, email, password_hash, email_confirmed_at, app_metadata,
                             user_metadata)
select id, email, extensions.crypt(:'demo_password', extensions.gen_salt('bf', 10)), now(),
       '{"provider": "email", "providers": ["email"]}'::jsonb,
       jsonb_build_object('full_name', full_name, 'name', full_name)
from seed_users
on conflict (id) do update set
  password_hash = case when (:'reset_password')::boolean then excluded.password_hash
                       else t.password_hash end,
  updated_at = case when (:'reset_password')::boolean then now() else t.updated_at end;

insert into auth.identities (provider_id, user_id, provider, identity_data, email)
select id::text, id, 'email',
       jsonb_build_object('sub', id::text, 'email', email, 'email_verified', true,
                          'phone_verified', false),
       email
from seed_users
on conflict (provider, provider_id) do nothing;

insert into public.profiles (id, email, full_name, name, preferred_region, region,
                             preferred_language, language, selected_categories, categories,
                             has_completed_setup)
select id, email, full_name, full_name, preferred_region, preferred_region, preferred_language,
       preferred_language, selected_categories, selected_categories, has_completed_setup
from seed_users
on conflict (id) do nothing;

select format('%s articles, %s segments (%s today), %s demo users',
              (select count(*) from public.articles),
              (select count(*) from public.daily_segments),
              (select count(*) from public.daily_segments where publish_date = (:'today')::date),
              (select count(*) from seed_users));

commit;
