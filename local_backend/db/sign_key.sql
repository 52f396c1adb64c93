-- Prints an HS256 JWT {"iss":"vantrel-local","role":…,"iat":…,"exp":…} signed with the data
-- directory's secret. The secret is read by psql from its file rather than passed as an argument.
-- Variables: secretfile, role, iat, exp.
\set ON_ERROR_STOP 1
\set secret `cat :'secretfile'`
with parts as (
  select translate(encode(convert_to('{"alg":"HS256","typ":"JWT"}', 'UTF8'), 'base64'),
                   E'+/=\n', '-_') as header,
         translate(encode(convert_to(jsonb_build_object('iss', 'vantrel-local',
                                                        'role', :'role',
                                                        'iat', (:'iat')::bigint,
                                                        'exp', (:'exp')::bigint)::text,
                                     'UTF8'), 'base64'),
                   E'+/=\n', '-_') as payload
)
select header || '.' || payload || '.' ||
       translate(encode(extensions.hmac(convert_to(header || '.' || payload, 'UTF8'),
                                        convert_to(:'secret', 'UTF8'), 'sha256'), 'base64'),
                 E'+/=\n', '-_')
from parts;
