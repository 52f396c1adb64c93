-- How and when a session was signed in. Access tokens carry this as "amr", and it has to survive
-- refresh-token rotation, so it lives with the session rather than with any one token.
alter table auth.sessions
  add column if not exists sign_in_method text not null default 'password',
  add column if not exists signed_in_at timestamptz not null default now();
