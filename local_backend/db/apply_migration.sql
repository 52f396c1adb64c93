-- Applies one migration file unless schema_migrations already lists its version. The check, the
-- file and the record share one transaction, so a failing migration leaves nothing behind.
-- Variables: version, name, file.
\set ON_ERROR_STOP 1
begin;
-- Two runners on one database queue here instead of applying the same file twice.
do $$ begin perform pg_advisory_xact_lock(hashtext('vantrel.schema_migrations')); end $$;
select not exists (select 1 from public.schema_migrations where version = :'version') as pending
\gset
\if :pending
\i :file
insert into public.schema_migrations (version, name) values (:'version', :'name');
\echo applied
\endif
commit;
