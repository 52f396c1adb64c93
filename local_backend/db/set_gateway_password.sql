-- Sets the gateway role's password from the libpq password file, read here by psql so the clear
-- text never appears on a command line. Variables: passfile, role.
\set ON_ERROR_STOP 1
\set password `cut -d: -f5 :'passfile'`
alter role :"role" with login password :'password';
