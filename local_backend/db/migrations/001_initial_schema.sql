-- The app's four tables, the feed procedure, the request roles with row-level security, and the
-- auth schema the gateway's auth service keeps its users, tokens, PKCE flows and mails in.
-- Runs inside one transaction opened by the migration runner; no begin/commit here.

-- ---------------------------------------------------------------------------------------------
-- Roles. They are cluster-wide, so a second database in the same cluster finds them already made.
-- ---------------------------------------------------------------------------------------------
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  -- The gateway logs in as this role. NOINHERIT keeps it powerless on the public tables until it
  -- switches to a request role; its password is set by local_backend/run, never here.
  if not exists (select 1 from pg_roles where rolname = 'vantrel_gateway') then
    create role vantrel_gateway login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to vantrel_gateway;

-- pgcrypto is kept out of "public" so its functions are not reachable as /rest/v1/rpc/….
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
grant usage on schema extensions to vantrel_gateway;

revoke create on schema public from public;
grant usage on schema public to anon, authenticated, service_role;

-- ---------------------------------------------------------------------------------------------
-- Request claims. The gateway sets request.jwt.claims (transaction-local) from a verified token.
-- ---------------------------------------------------------------------------------------------
create schema if not exists auth;
revoke all on schema auth from public;
grant usage on schema auth to anon, authenticated, service_role, vantrel_gateway;

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

-- A "sub" that is not a UUID (the anon key has none) means nobody, not an error.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select case
    when auth.jwt() ->> 'sub' ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
      then (auth.jwt() ->> 'sub')::uuid
  end
$$;

create or replace function auth.role() returns text
language sql stable
as $$
  select auth.jwt() ->> 'role'
$$;

-- ---------------------------------------------------------------------------------------------
-- Auth service storage. Only the gateway's own role touches these tables.
-- ---------------------------------------------------------------------------------------------
create table auth.users (
  id uuid primary key default gen_random_uuid(),
  aud text not null default 'authenticated',
  role text not null default 'authenticated',
  email text,
  -- bcrypt from extensions.crypt(…, extensions.gen_salt('bf', 10)); null for provider-only accounts
  password_hash text,
  email_confirmed_at timestamptz,
  confirmation_sent_at timestamptz,
  recovery_sent_at timestamptz,
  new_email text,
  email_change_sent_at timestamptz,
  last_sign_in_at timestamptz,
  phone text,
  app_metadata jsonb not null default '{}'::jsonb,
  user_metadata jsonb not null default '{}'::jsonb,
  is_anonymous boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index users_email_key on auth.users (lower(email)) where email is not null;

create table auth.identities (
  id uuid primary key default gen_random_uuid(),
  provider_id text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  provider text not null,
  identity_data jsonb not null default '{}'::jsonb,
  email text,
  last_sign_in_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (provider, provider_id)
);
create index identities_user_id_idx on auth.identities (user_id);

create table auth.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  aal text not null default 'aal1',
  not_after timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index sessions_user_id_idx on auth.sessions (user_id);

-- Tokens are bearer secrets: only their SHA-256 (hex) is kept, so a copy of the database does not
-- hand out live sessions.
create table auth.refresh_tokens (
  id bigint generated always as identity primary key,
  token_hash text not null unique,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  parent_id bigint references auth.refresh_tokens (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);
create index refresh_tokens_parent_id_idx on auth.refresh_tokens (parent_id);

create table auth.flow_state (
  id uuid primary key default gen_random_uuid(),
  user_id uuid references auth.users (id) on delete cascade,
  auth_code text unique,
  code_challenge text not null,
  code_challenge_method text not null default 's256' check (code_challenge_method = 's256'),
  provider text not null,
  authentication_method text not null,
  redirect_to text,
  auth_code_issued_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null check (token_type in ('confirmation', 'recovery', 'email_change')),
  token_hash text not null unique,
  relates_to text not null,
  flow_state_id uuid references auth.flow_state (id) on delete set null,
  redirect_to text,
  expires_at timestamptz not null default now() + interval '1 day',
  created_at timestamptz not null default now()
);
create index one_time_tokens_user_id_idx on auth.one_time_tokens (user_id);

-- Mails are not sent anywhere; they land here, where the developer and the tests read them.
create table auth.outbox (
  id bigint generated always as identity primary key,
  user_id uuid references auth.users (id) on delete set null,
  recipient text not null,
  subject text not null,
  body_text text not null default '',
  body_html text not null default '',
  link text,
  kind text not null,
  created_at timestamptz not null default now()
);
create index outbox_recipient_idx on auth.outbox (lower(recipient), created_at desc);

grant select, insert, update, delete on all tables in schema auth to vantrel_gateway;
grant usage, select on all sequences in schema auth to vantrel_gateway;
-- Tables a later migration adds to "auth" get the same rights without repeating the grant.
alter default privileges in schema auth
  grant select, insert, update, delete on tables to vantrel_gateway;
alter default privileges in schema auth
  grant usage, select on sequences to vantrel_gateway;

-- ---------------------------------------------------------------------------------------------
-- The app's tables.
-- ---------------------------------------------------------------------------------------------
create table public.articles (
  id uuid primary key default gen_random_uuid(),
  title text not null default '',
  summary text not null default '',
  categories text[] not null default '{}',
  read_time_minutes integer,
  is_hot boolean not null default false,
  published_at timestamptz,
  created_at timestamptz not null default now(),
  image_url text,
  full_article text,
  title_uk text,
  summary_uk text,
  full_article_uk text,
  title_es text,
  summary_es text,
  full_article_es text,
  importance_score double precision,
  source_name text,
  source_url text,
  source_name_2 text,
  source_url_2 text,
  source_name_3 text,
  source_url_3 text,
  audio_url_en text,
  audio_url_uk text,
  audio_url_es text,
  regions text[] not null default '{}',
  -- The tag list as text (an array literal such as {original,climate}); the app matches it with
  -- ilike, which a text[] column would not allow.
  tags text not null default '',
  is_generating_audio boolean not null default false
);
create index articles_created_at_idx on public.articles (created_at desc);
create index articles_categories_idx on public.articles using gin (categories);

create table public.daily_segments (
  id uuid primary key default gen_random_uuid(),
  publish_date date not null,
  language text not null check (language = lower(language)),
  category text not null default '',
  subcategory text not null default '',
  title text not null default '',
  summary_short text not null default '',
  content_body text not null default '',
  is_bundle boolean not null default false,
  created_at timestamptz not null default now(),
  audio_url text
);
create index daily_segments_day_idx on public.daily_segments (language, publish_date desc);

create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text,
  full_name text,
  name text,
  avatar_url text,
  preferred_region text,
  region text,
  preferred_language text,
  language text,
  selected_categories text[] not null default '{}',
  categories text[] not null default '{}',
  has_completed_setup boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- The client writes both owner columns with the same id; one unique pair keeps a double tap from
-- saving an article twice.
create table public.saved_articles (
  id uuid primary key default gen_random_uuid(),
  profile_id uuid not null default auth.uid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  article_id uuid not null references public.articles (id) on delete cascade,
  saved_at timestamptz not null default now(),
  created_at timestamptz not null default now(),
  unique (user_id, article_id),
  check (profile_id = user_id)
);
create index saved_articles_profile_idx on public.saved_articles (profile_id, created_at desc);

-- ---------------------------------------------------------------------------------------------
-- Rights: table grants say what a request role may try, policies say which rows.
-- ---------------------------------------------------------------------------------------------
grant select on public.articles, public.daily_segments to anon, authenticated;
grant select, insert, delete on public.saved_articles to authenticated;
grant select, insert, update on public.profiles to authenticated;
grant all on public.articles, public.daily_segments, public.saved_articles, public.profiles
  to service_role;

alter table public.articles enable row level security;
alter table public.daily_segments enable row level security;
alter table public.saved_articles enable row level security;
alter table public.profiles enable row level security;

create policy articles_readable on public.articles
  for select to anon, authenticated using (true);
create policy daily_segments_readable on public.daily_segments
  for select to anon, authenticated using (true);

create policy saved_articles_own_select on public.saved_articles
  for select to authenticated using (user_id = auth.uid());
create policy saved_articles_own_insert on public.saved_articles
  for insert to authenticated with check (user_id = auth.uid() and profile_id = auth.uid());
create policy saved_articles_own_delete on public.saved_articles
  for delete to authenticated using (user_id = auth.uid());

create policy profiles_own_select on public.profiles
  for select to authenticated using (id = auth.uid());
create policy profiles_own_insert on public.profiles
  for insert to authenticated with check (id = auth.uid());
create policy profiles_own_update on public.profiles
  for update to authenticated using (id = auth.uid()) with check (id = auth.uid());

-- ---------------------------------------------------------------------------------------------
-- The feed: articles narrated in the listener's language, optionally limited to categories, the
-- listener's region and "Global" first, then newest. The client re-ranks; this only has to give
-- it the right candidates. Security invoker, so row-level security of the caller applies.
-- ---------------------------------------------------------------------------------------------
create or replace function public.get_user_feed(
  p_user_id uuid,
  p_user_lang text,
  p_user_region text,
  p_categories text[],
  p_limit int
) returns setof public.articles
language sql stable security invoker
as $$
  with wanted as (
    select case lower(split_part(btrim(coalesce(p_user_lang, '')), '-', 1))
             when 'uk' then 'uk'
             when 'ua' then 'uk'
             when 'es' then 'es'
             else 'en'
           end as lang,
           lower(btrim(coalesce(p_user_region, ''))) as region
  )
  select a.*
  from public.articles a, wanted w
  where btrim(coalesce(case w.lang
                         when 'uk' then a.audio_url_uk
                         when 'es' then a.audio_url_es
                         else a.audio_url_en
                       end, '')) <> ''
    and (coalesce(cardinality(p_categories), 0) = 0 or a.categories && p_categories)
  order by
    case when exists (select 1 from unnest(a.regions) r
                      where lower(btrim(r)) = 'global'
                         or (w.region <> '' and lower(btrim(r)) = w.region))
         then 0 else 1 end,
    a.created_at desc nulls last,
    a.published_at desc nulls last,
    a.id
  limit greatest(coalesce(p_limit, 100), 0)
$$;

revoke all on function public.get_user_feed(uuid, text, text, text[], int) from public;
grant execute on function public.get_user_feed(uuid, text, text, text[], int)
  to anon, authenticated, service_role;
