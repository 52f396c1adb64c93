// The local backend driven by the official JavaScript clients, as a protocol peer: if these
// clients cannot use it the way they use the hosted service, the app's own client will not
// either. One instance signs up at once (--autoconfirm), the other mails confirmation links.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import { GoTrueClient } from '@supabase/auth-js';
import { PostgrestClient } from '@supabase/postgrest-js';

import {
  answerConsent,
  demoArticles,
  demoSegments,
  followToApp,
  latestMail,
  memoryStorage,
  startBackend,
  stopBackend,
} from './local_backend.mjs';

const redirectTo = 'vantrel://login-callback';
const password = 'correct horse 42';

let instant; // --autoconfirm
let mailing; // confirmation by mail

before(async () => {
  [instant, mailing] = await Promise.all([
    startBackend({ autoconfirm: true }),
    startBackend({ autoconfirm: false }),
  ]);
});

after(async () => {
  await Promise.all([stopBackend(instant), stopBackend(mailing)]);
});

function authClient(backend, storage = memoryStorage()) {
  return new GoTrueClient({
    url: `${backend.url}/auth/v1`,
    headers: { apikey: backend.key },
    storageKey: `conformance-${randomUUID()}`,
    storage,
    persistSession: true,
    autoRefreshToken: false,
    detectSessionInUrl: false,
    flowType: 'pkce',
  });
}

function restClient(backend, accessToken = backend.key) {
  return new PostgrestClient(`${backend.url}/rest/v1`, {
    headers: { apikey: backend.key, Authorization: `Bearer ${accessToken}` },
  });
}

const freshEmail = (label) => `${label}-${randomUUID().slice(0, 8)}@example.test`;

// Signs up on the autoconfirm instance; returns the client and its session.
async function signedUpUser(label) {
  const auth = authClient(instant);
  const email = freshEmail(label);
  const { data, error } = await auth.signUp({ email, password });
  assert.equal(error, null);
  assert.ok(data.session, 'autoconfirm sign-up gives a session');
  return { auth, email, session: data.session, user: data.user };
}

function expectAuthError(error, code, message) {
  assert.ok(error, `expected the error ${code}`);
  assert.equal(error.code, code);
  if (message !== undefined) assert.equal(error.message, message);
}

describe('auth', () => {
  test('sign-up with autoconfirm returns a usable session', async () => {
    const { auth, email, session, user } = await signedUpUser('instant');
    assert.equal(user.email, email);
    assert.ok(user.email_confirmed_at);
    assert.equal(session.token_type, 'bearer');
    assert.ok(session.expires_at > Date.now() / 1000);
    const { data, error } = await auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user.id, user.id);
    assert.deepEqual(
      data.user.identities.map((i) => i.provider),
      ['email'],
    );
  });

  test('sign-up errors: existing account and weak password', async () => {
    const { email } = await signedUpUser('taken');
    const cases = [
      { email, password, code: 'user_already_exists', message: 'User already registered' },
      {
        email: freshEmail('weak'),
        password: '12345',
        code: 'weak_password',
        message: 'Password should be at least 6 characters.',
      },
    ];
    for (const c of cases) {
      const { data, error } = await authClient(instant).signUp({ email: c.email, password: c.password });
      expectAuthError(error, c.code, c.message);
      assert.equal(error.status, 422);
      assert.equal(data.session, null);
    }
  });

  test('sign-up with confirmation: no session until the mailed link is visited', async () => {
    const auth = authClient(mailing);
    const email = freshEmail('mailed');
    const { data, error } = await auth.signUp({ email, password, options: { emailRedirectTo: redirectTo } });
    assert.equal(error, null);
    assert.equal(data.session, null);
    assert.equal(data.user.email, email);
    assert.ok(data.user.confirmation_sent_at);

    const early = await authClient(mailing).signInWithPassword({ email, password });
    expectAuthError(early.error, 'email_not_confirmed', 'Email not confirmed');

    const mail = await latestMail(mailing, email, 'signup');
    assert.ok(mail?.link, 'a confirmation mail with a link is in the outbox');
    const landing = await followToApp(mail.link);
    assert.equal(`${landing.protocol}//${landing.host}${landing.pathname}`, redirectTo);
    // The sign-up was a PKCE flow, so the link hands the app a code for this client's verifier.
    const code = landing.searchParams.get('code');
    assert.ok(code, `code in ${landing}`);
    const exchanged = await auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.email, email);

    const later = await authClient(mailing).signInWithPassword({ email, password });
    assert.equal(later.error, null);
    assert.ok(later.data.user.email_confirmed_at);

    // The link works once.
    const again = await fetch(mail.link, { redirect: 'manual' });
    const retry = new URL(again.headers.get('location') ?? 'vantrel://none');
    assert.equal(retry.searchParams.get('code'), null);
  });

  test('password sign-in, and the same error for a wrong password and an unknown address', async () => {
    const { email, user } = await signedUpUser('signin');
    const ok = await authClient(instant).signInWithPassword({ email, password });
    assert.equal(ok.error, null);
    assert.equal(ok.data.user.id, user.id);
    assert.ok(ok.data.session.access_token);

    for (const attempt of [
      { email, password: 'not the password' },
      { email: freshEmail('nobody'), password },
    ]) {
      const { data, error } = await authClient(instant).signInWithPassword(attempt);
      expectAuthError(error, 'invalid_credentials', 'Invalid login credentials');
      assert.equal(error.status, 400);
      assert.equal(data.session, null);
    }
  });

  test('refreshSession rotates the refresh token and refuses the old one', async () => {
    const { auth, session } = await signedUpUser('refresh');
    const { data, error } = await auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session.refresh_token, session.refresh_token);
    assert.equal(data.user.id, session.user.id);
    // Access tokens carry whole seconds, so within one second the new one may equal the old;
    // what matters is that it is accepted.
    const check = await authClient(instant).getUser(data.session.access_token);
    assert.equal(check.error, null);
    assert.equal(check.data.user.id, session.user.id);

    const reuse = await authClient(instant).refreshSession({ refresh_token: session.refresh_token });
    expectAuthError(reuse.error, 'refresh_token_already_used');
    assert.equal(reuse.data.session, null);
  });

  test('sign-out ends the session on the server', async () => {
    const { auth, session } = await signedUpUser('signout');
    const { error } = await auth.signOut();
    assert.equal(error, null);
    assert.equal((await auth.getSession()).data.session, null);

    const user = await authClient(instant).getUser(session.access_token);
    assert.ok(user.error, 'the old access token is refused');
    assert.equal(user.data.user, null);
    const refresh = await authClient(instant).refreshSession({ refresh_token: session.refresh_token });
    assert.ok(refresh.error, 'the old refresh token is refused');
  });

  test('OAuth with PKCE through the consent page, then unlinking identities', async () => {
    // An e-mail account first, so the provider sign-in links to it.
    const { email, user } = await signedUpUser('oauth');
    const storage = memoryStorage();
    const auth = authClient(instant, storage);
    const { data, error } = await auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo, skipBrowserRedirect: true },
    });
    assert.equal(error, null);
    const authorize = new URL(data.url);
    assert.equal(authorize.searchParams.get('code_challenge_method'), 's256');
    assert.ok(storage.items.size > 0, 'the verifier is stored before the browser opens');

    const landing = await answerConsent(data.url, email);
    assert.equal(`${landing.protocol}//${landing.host}${landing.pathname}`, redirectTo);
    const code = landing.searchParams.get('code');
    assert.ok(code, `code in ${landing}`);

    const exchanged = await auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.id, user.id);
    assert.equal(exchanged.data.user.email, email);
    const providers = exchanged.data.user.identities.map((i) => i.provider).sort();
    assert.deepEqual(providers, ['email', 'google']);

    // The code is single-use.
    const second = await auth.exchangeCodeForSession(code);
    assert.ok(second.error);

    // Two identities: one may go; the last one may not.
    const google = exchanged.data.user.identities.find((i) => i.provider === 'google');
    const unlinked = await auth.unlinkIdentity(google);
    assert.equal(unlinked.error, null);
    const { data: left } = await auth.getUserIdentities();
    assert.deepEqual(
      left.identities.map((i) => i.provider),
      ['email'],
    );
    const refused = await auth.unlinkIdentity(left.identities[0]);
    expectAuthError(refused.error, 'single_identity_not_deletable');
    assert.equal(refused.error.status, 422);
    const { data: still } = await auth.getUserIdentities();
    assert.equal(still.identities.length, 1);
  });

  test('OAuth-only account: its single identity cannot be unlinked', async () => {
    const auth = authClient(instant);
    const email = freshEmail('google-only');
    const { data } = await auth.signInWithOAuth({ provider: 'google', options: { redirectTo, skipBrowserRedirect: true } });
    const landing = await answerConsent(data.url, email);
    const exchanged = await auth.exchangeCodeForSession(landing.searchParams.get('code'));
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.email, email);
    const identities = exchanged.data.user.identities;
    assert.deepEqual(
      identities.map((i) => i.provider),
      ['google'],
    );
    const refused = await auth.unlinkIdentity(identities[0]);
    expectAuthError(refused.error, 'single_identity_not_deletable');
  });

  test('cancelling on the consent page sends the app an error and no code', async () => {
    const auth = authClient(instant);
    const { data } = await auth.signInWithOAuth({ provider: 'google', options: { redirectTo, skipBrowserRedirect: true } });
    const landing = await answerConsent(data.url, freshEmail('cancel'), 'cancel');
    assert.equal(`${landing.protocol}//${landing.host}${landing.pathname}`, redirectTo);
    assert.equal(landing.searchParams.get('code'), null);
    assert.ok(landing.searchParams.get('error'), `error in ${landing}`);
  });

  test('e-mail change waits for the link mailed to the new address', async () => {
    const { auth, email, user } = await signedUpUser('old');
    const newEmail = freshEmail('new');
    const { data, error } = await auth.updateUser({ email: newEmail }, { emailRedirectTo: redirectTo });
    assert.equal(error, null);
    assert.equal(data.user.email, email);
    assert.equal(data.user.new_email, newEmail);

    const mail = await latestMail(instant, newEmail, 'email_change');
    assert.ok(mail?.link, 'the new address got a link');
    // Nothing changes before the link is visited.
    const pending = await auth.getUser();
    assert.equal(pending.data.user.email, email);
    const landing = await followToApp(mail.link);
    assert.equal(`${landing.protocol}//${landing.host}${landing.pathname}`, redirectTo);
    // The client keeps no verifier for an e-mail change, so the app has no code to exchange here;
    // the change itself is done by the visit.
    const changed = await auth.getUser();
    assert.equal(changed.error, null);
    assert.equal(changed.data.user.email, newEmail);

    const moved = await authClient(instant).signInWithPassword({ email: newEmail, password });
    assert.equal(moved.error, null);
    assert.equal(moved.data.user.id, user.id);
    assert.equal(moved.data.user.email, newEmail);
    assert.ok(!moved.data.user.new_email);
    const old = await authClient(instant).signInWithPassword({ email, password });
    expectAuthError(old.error, 'invalid_credentials');
  });

  test('e-mail change to an address that is taken is refused', async () => {
    const { auth } = await signedUpUser('mover');
    const { email: taken } = await signedUpUser('holder');
    const { error } = await auth.updateUser({ email: taken });
    expectAuthError(error, 'email_exists', 'A user with this email address has already been registered');
  });

  test('password change: the new password works, the old one no longer', async () => {
    const { auth, email } = await signedUpUser('password');
    const newPassword = 'a different one 77';
    const { error } = await auth.updateUser({ password: newPassword });
    assert.equal(error, null);
    const withNew = await authClient(instant).signInWithPassword({ email, password: newPassword });
    assert.equal(withNew.error, null);
    const withOld = await authClient(instant).signInWithPassword({ email, password });
    expectAuthError(withOld.error, 'invalid_credentials', 'Invalid login credentials');
  });
});


describe('auth, more of what the app uses', () => {
  test('sign-up keeps the name in the user metadata', async () => {
    const auth = authClient(instant);
    const email = freshEmail('named');
    const { data, error } = await auth.signUp({ email, password, options: { data: { name: 'Ola', full_name: 'Ola' } } });
    assert.equal(error, null);
    assert.equal(data.user.user_metadata.name, 'Ola');
    assert.equal(data.user.user_metadata.full_name, 'Ola');
    const { data: again } = await auth.getUser();
    assert.equal(again.user.user_metadata.full_name, 'Ola');
  });

  test('password reset by mail with PKCE, and silence for unknown addresses', async () => {
    const { email, user } = await signedUpUser('forgot');
    const auth = authClient(instant);
    const sent = await auth.resetPasswordForEmail(email, { redirectTo });
    assert.equal(sent.error, null);
    const mail = await latestMail(instant, email, 'recovery');
    assert.ok(mail?.link, 'a recovery mail with a link is in the outbox');
    const landing = await followToApp(mail.link);
    assert.equal(`${landing.protocol}//${landing.host}${landing.pathname}`, redirectTo);
    const code = landing.searchParams.get('code');
    assert.ok(code, `code in ${landing}`);
    const exchanged = await auth.exchangeCodeForSession(code);
    assert.equal(exchanged.error, null);
    assert.equal(exchanged.data.user.id, user.id);
    const newPassword = 'recovered 9876';
    assert.equal((await auth.updateUser({ password: newPassword })).error, null);
    const signIn = await authClient(instant).signInWithPassword({ email, password: newPassword });
    assert.equal(signIn.error, null);

    // Whether an address has an account is not given away.
    const nobody = freshEmail('nobody');
    const unknown = await authClient(instant).resetPasswordForEmail(nobody, { redirectTo });
    assert.equal(unknown.error, null);
    assert.equal(await latestMail(instant, nobody, 'recovery'), null);
  });

  test('resending the confirmation makes the older link useless', async () => {
    const auth = authClient(mailing);
    const email = freshEmail('resend');
    assert.equal((await auth.signUp({ email, password, options: { emailRedirectTo: redirectTo } })).error, null);
    const first = await latestMail(mailing, email, 'signup');
    const resent = await auth.resend({ type: 'signup', email, options: { emailRedirectTo: redirectTo } });
    assert.equal(resent.error, null);
    const second = await latestMail(mailing, email, 'signup');
    assert.ok(first?.link && second?.link);
    assert.notEqual(second.link, first.link);

    const stale = await followToApp(first.link);
    assert.equal(stale.searchParams.get('code'), null);
    assert.equal((await authClient(mailing).signInWithPassword({ email, password })).error?.code, 'email_not_confirmed');
    await followToApp(second.link);
    assert.equal((await authClient(mailing).signInWithPassword({ email, password })).error, null);
  });
});

describe('rest', () => {
  const articles = demoArticles();
  const ids = (rows) => rows.map((r) => r.id).sort();
  const idsWhere = (pred) => articles.filter(pred).map((a) => a.id).sort();
  const society = 'Society & Human Rights';
  const hasOriginalTag = (a) => (Array.isArray(a.tags) ? a.tags.includes('original') : String(a.tags).includes('original'));

  test('the seed holds the demo articles the checks below rely on', async () => {
    const { data, error } = await restClient(instant).from('articles').select('id');
    assert.equal(error, null);
    assert.deepEqual(ids(data), idsWhere(() => true));
    assert.ok(articles.some((a) => a.categories.includes(society)));
    assert.ok(articles.some(hasOriginalTag));
    assert.ok(articles.some((a) => a.published_minutes_ago === undefined));
  });

  test('the article columns the app selects all exist', async () => {
    const columns = [
      'id', 'title', 'summary', 'categories', 'read_time_minutes', 'is_hot', 'published_at', 'created_at',
      'image_url', 'full_article', 'title_uk', 'summary_uk', 'full_article_uk', 'title_es', 'summary_es',
      'full_article_es', 'importance_score', 'source_name', 'source_url', 'source_name_2', 'source_url_2',
      'source_name_3', 'source_url_3', 'audio_url_en', 'audio_url_uk', 'audio_url_es', 'regions', 'tags',
      'is_generating_audio',
    ];
    const { data, error } = await restClient(instant)
      .from('articles')
      .select(columns.join(','))
      .not('audio_url_en', 'is', null)
      .overlaps('categories', [society])
      .order('created_at', { ascending: false, nullsFirst: false })
      .order('published_at', { ascending: false, nullsFirst: false })
      .limit(100);
    assert.equal(error, null);
    assert.ok(data.length > 0);
    for (const row of data) assert.deepEqual(Object.keys(row).sort(), [...columns].sort());
    assert.ok(data.every((r) => Array.isArray(r.categories) && r.categories.includes(society)));
    assert.ok(data.every((r) => typeof r.is_hot === 'boolean'));
  });

  test('daily segments: the latest narrated day, and the rows of a day', async () => {
    const segments = demoSegments();
    const latest = await restClient(instant)
      .from('daily_segments')
      .select('publish_date')
      .eq('language', 'en')
      .not('audio_url', 'is', null)
      .order('publish_date', { ascending: false, nullsFirst: false })
      .limit(1)
      .maybeSingle();
    assert.equal(latest.error, null);
    const newestOffset = Math.max(...segments.map((x) => x.day_offset ?? 0));
    const day = (offset) => {
      const d = new Date(`${latest.data.publish_date}T00:00:00Z`);
      d.setUTCDate(d.getUTCDate() + offset - newestOffset);
      return d.toISOString().slice(0, 10);
    };
    for (const offset of [newestOffset, newestOffset - 1]) {
      const { data, error } = await restClient(instant)
        .from('daily_segments')
        .select('*')
        .eq('publish_date', day(offset))
        .eq('language', 'en')
        .not('audio_url', 'is', null)
        .order('created_at', { ascending: true, nullsFirst: false });
      assert.equal(error, null);
      const want = segments.filter((x) => (x.day_offset ?? 0) === offset && (x.language ?? 'en') === 'en').map((x) => x.id);
      assert.ok(want.length > 0);
      assert.deepEqual(data.map((r) => r.id).sort(), want.sort(), `day ${day(offset)}`);
      const times = data.map((r) => Date.parse(r.created_at));
      assert.deepEqual(times, [...times].sort((a, b) => a - b));
    }
  });

  test('saved list: client-written times with an explicit +00:00 offset filter correctly', async () => {
    const { user, session } = await signedUpUser('saver');
    const db = restClient(instant, session.access_token);
    const day = 24 * 3600 * 1000;
    const iso = (ms) => new Date(ms).toISOString().replace('Z', '+00:00');
    const now = Date.now();
    const rows = [
      { article: articles[3].id, at: now - 15 * day },
      { article: articles[4].id, at: now - 13 * day },
      { article: articles[5].id, at: now - 60_000 },
    ];
    for (const r of rows) {
      const { error } = await db
        .from('saved_articles')
        .insert({ profile_id: user.id, user_id: user.id, article_id: r.article, saved_at: iso(r.at), created_at: iso(r.at) });
      assert.equal(error, null);
    }
    const { data, error } = await db
      .from('saved_articles')
      .select('article_id, created_at')
      .eq('profile_id', user.id)
      .gte('created_at', iso(now - 14 * day))
      .order('created_at', { ascending: false, nullsFirst: false });
    assert.equal(error, null);
    assert.deepEqual(
      data.map((r) => r.article_id),
      [articles[5].id, articles[4].id],
    );
    const saved = await db.from('saved_articles').select('id').eq('profile_id', user.id).eq('article_id', articles[4].id).maybeSingle();
    assert.equal(saved.error, null);
    assert.ok(saved.data?.id);
  });

  test('filters', async () => {
    const sample = articles.slice(0, 3).map((a) => a.id);
    const cases = [
      { name: 'eq', q: (b) => b.eq('id', articles[5].id), want: [articles[5].id] },
      { name: 'neq', q: (b) => b.neq('is_hot', true), want: idsWhere((a) => !a.is_hot) },
      { name: 'is null', q: (b) => b.is('published_at', null), want: idsWhere((a) => a.published_minutes_ago === undefined) },
      { name: 'not is null', q: (b) => b.not('published_at', 'is', null), want: idsWhere((a) => a.published_minutes_ago !== undefined) },
      { name: 'in', q: (b) => b.in('id', sample), want: [...sample].sort() },
      { name: 'overlaps', q: (b) => b.overlaps('categories', [society]), want: idsWhere((a) => a.categories.includes(society)) },
      {
        name: 'overlaps, two categories',
        q: (b) => b.overlaps('categories', [society, 'World News']),
        want: idsWhere((a) => a.categories.includes(society) || a.categories.includes('World News')),
      },
      { name: 'ilike', q: (b) => b.ilike('tags', '%original%'), want: idsWhere(hasOriginalTag) },
      { name: 'ilike, case-insensitive', q: (b) => b.ilike('tags', '%ORIGINAL%'), want: idsWhere(hasOriginalTag) },
      {
        name: 'gte and lte',
        q: (b) => b.gte('read_time_minutes', 4).lte('read_time_minutes', 5),
        want: idsWhere((a) => a.read_time_minutes >= 4 && a.read_time_minutes <= 5),
      },
      {
        name: 'filters combine',
        q: (b) => b.overlaps('categories', [society]).not('published_at', 'is', null),
        want: idsWhere((a) => a.categories.includes(society) && a.published_minutes_ago !== undefined),
      },
    ];
    for (const c of cases) {
      assert.ok(c.want.length > 0 && c.want.length < articles.length || c.name === 'eq', `${c.name}: a case that tells`);
      const { data, error } = await c.q(restClient(instant).from('articles').select('id'));
      assert.equal(error, null, c.name);
      assert.deepEqual(ids(data), c.want, c.name);
    }
  });

  test('ordering by several columns with nulls last, and limit', async () => {
    const byId = (a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
    const published = (a) => a.published_minutes_ago ?? Infinity;
    const cases = [
      {
        name: 'published_at desc nulls last, id',
        q: (b) => b.order('published_at', { ascending: false, nullsFirst: false }).order('id'),
        cmp: (a, b) => published(a) - published(b) || byId(a, b),
      },
      {
        name: 'published_at asc nulls last, id desc',
        q: (b) => b.order('published_at', { ascending: true, nullsFirst: false }).order('id', { ascending: false }),
        cmp: (a, b) => {
          const pa = a.published_minutes_ago;
          const pb = b.published_minutes_ago;
          if (pa === undefined || pb === undefined) return (pa === undefined) - (pb === undefined) || -byId(a, b);
          return pb - pa || -byId(a, b);
        },
      },
      {
        name: 'read time, then created_at desc, then id',
        q: (b) => b.order('read_time_minutes').order('created_at', { ascending: false }).order('id'),
        cmp: (a, b) => a.read_time_minutes - b.read_time_minutes || a.created_minutes_ago - b.created_minutes_ago || byId(a, b),
      },
    ];
    for (const c of cases) {
      const { data, error } = await c.q(restClient(instant).from('articles').select('id'));
      assert.equal(error, null, c.name);
      assert.deepEqual(
        data.map((r) => r.id),
        [...articles].sort(c.cmp).map((a) => a.id),
        c.name,
      );
    }
    const { data, error } = await restClient(instant).from('articles').select('id').order('id').limit(3);
    assert.equal(error, null);
    assert.deepEqual(
      data.map((r) => r.id),
      idsWhere(() => true).slice(0, 3),
    );
  });

  test('single() and maybeSingle()', async () => {
    const one = articles[0];
    const single = await restClient(instant).from('articles').select('id,title,categories').eq('id', one.id).single();
    assert.equal(single.error, null);
    assert.deepEqual(single.data, { id: one.id, title: one.title, categories: one.categories });

    const none = await restClient(instant).from('articles').select('id').eq('id', randomUUID()).single();
    assert.equal(none.data, null);
    assert.equal(none.status, 406);
    assert.equal(none.error.code, 'PGRST116');
    assert.equal(none.error.details, 'The result contains 0 rows');

    const several = await restClient(instant).from('articles').select('id').overlaps('categories', [society]).single();
    assert.equal(several.error?.code, 'PGRST116');
    assert.equal(several.error?.message, 'Cannot coerce the result to a single JSON object');

    const maybeNone = await restClient(instant).from('articles').select('id').eq('id', randomUUID()).maybeSingle();
    assert.equal(maybeNone.error, null);
    assert.equal(maybeNone.data, null);
    const maybeOne = await restClient(instant).from('articles').select('id').eq('id', one.id).maybeSingle();
    assert.equal(maybeOne.error, null);
    assert.deepEqual(maybeOne.data, { id: one.id });
  });

  test('rpc get_user_feed', async () => {
    const args = { p_user_id: null, p_user_lang: 'en', p_user_region: 'Europe', p_categories: [society], p_limit: 100 };
    const local = (a) => (a.regions ?? []).some((r) => ['global', 'europe'].includes(r.trim().toLowerCase()));
    const expected = articles
      .filter((a) => a.narration?.en && a.categories.includes(society))
      .sort(
        (a, b) =>
          local(b) - local(a) ||
          a.created_minutes_ago - b.created_minutes_ago ||
          (a.published_minutes_ago ?? Infinity) - (b.published_minutes_ago ?? Infinity) ||
          (a.id < b.id ? -1 : 1),
      )
      .map((a) => a.id);
    assert.ok(expected.length >= 2);

    const { data, error } = await restClient(instant).rpc('get_user_feed', args);
    assert.equal(error, null);
    assert.deepEqual(
      data.map((r) => r.id),
      expected,
    );
    const limited = await restClient(instant).rpc('get_user_feed', { ...args, p_limit: 2 });
    assert.deepEqual(
      limited.data.map((r) => r.id),
      expected.slice(0, 2),
    );
    const unknown = await restClient(instant).rpc('no_such_function', {});
    assert.equal(unknown.error?.code, 'PGRST202');
  });

  test('saved articles: insert, duplicate, delete; profiles: upsert merges', async () => {
    const { user, session } = await signedUpUser('writer');
    const db = restClient(instant, session.access_token);
    const [first, second] = articles;

    const inserted = await db
      .from('saved_articles')
      .insert({ user_id: user.id, profile_id: user.id, article_id: first.id })
      .select('user_id,article_id')
      .single();
    assert.equal(inserted.error, null);
    assert.deepEqual(inserted.data, { user_id: user.id, article_id: first.id });
    // The default return is minimal: nothing comes back.
    const quiet = await db.from('saved_articles').insert({ user_id: user.id, profile_id: user.id, article_id: second.id });
    assert.equal(quiet.error, null);
    assert.equal(quiet.status, 201);
    assert.equal(quiet.data, null);

    const duplicate = await db.from('saved_articles').insert({ user_id: user.id, profile_id: user.id, article_id: first.id });
    assert.equal(duplicate.status, 409);
    assert.equal(duplicate.error?.code, '23505');

    const removed = await db.from('saved_articles').delete().eq('article_id', first.id);
    assert.equal(removed.error, null);
    const { data: saved } = await db.from('saved_articles').select('article_id');
    assert.deepEqual(
      saved.map((r) => r.article_id),
      [second.id],
    );

    const up1 = await db.from('profiles').upsert({ id: user.id, full_name: 'Writer One', preferred_language: 'en' });
    assert.equal(up1.error, null);
    const up2 = await db
      .from('profiles')
      .upsert({ id: user.id, preferred_language: 'uk', has_completed_setup: true })
      .select('id,full_name,preferred_language,has_completed_setup')
      .single();
    assert.equal(up2.error, null);
    assert.deepEqual(up2.data, { id: user.id, full_name: 'Writer One', preferred_language: 'uk', has_completed_setup: true });
  });

  test('row-level security: another user neither reads nor deletes nor overwrites', async () => {
    const a = await signedUpUser('owner');
    const b = await signedUpUser('other');
    const dbA = restClient(instant, a.session.access_token);
    const dbB = restClient(instant, b.session.access_token);
    const article = articles[1];

    assert.equal((await dbA.from('saved_articles').insert({ user_id: a.user.id, profile_id: a.user.id, article_id: article.id })).error, null);
    assert.equal((await dbA.from('profiles').upsert({ id: a.user.id, full_name: 'Owner' })).error, null);

    const read = await dbB.from('saved_articles').select('id').eq('user_id', a.user.id);
    assert.equal(read.error, null);
    assert.deepEqual(read.data, []);
    const profile = await dbB.from('profiles').select('id').eq('id', a.user.id);
    assert.deepEqual(profile.data, []);

    // Rows B cannot see are not deleted, and that is no error.
    const del = await dbB.from('saved_articles').delete().eq('user_id', a.user.id);
    assert.equal(del.error, null);
    const update = await dbB.from('profiles').update({ full_name: 'Taken over' }).eq('id', a.user.id);
    assert.equal(update.error, null);

    const steal = await dbB.from('profiles').upsert({ id: a.user.id, full_name: 'Taken over' });
    assert.ok(steal.error, 'an upsert onto another user\'s profile fails');
    assert.equal(steal.error.code, '42501');
    const forged = await dbB.from('saved_articles').insert({ user_id: a.user.id, profile_id: a.user.id, article_id: articles[2].id });
    assert.equal(forged.error?.code, '42501');
    assert.equal(forged.status, 403);

    const { data: kept } = await dbA.from('saved_articles').select('article_id');
    assert.deepEqual(
      kept.map((r) => r.article_id),
      [article.id],
    );
    const { data: own } = await dbA.from('profiles').select('full_name').eq('id', a.user.id).single();
    assert.equal(own.full_name, 'Owner');

    const anon = await restClient(instant).from('saved_articles').select('id');
    assert.ok(anon.error, 'signed out, saved articles are not readable at all');
    assert.equal(anon.status, 401);
  });
});

async function outboxCount(backend, email, kind) {
  const res = await fetch(`${backend.url}/auth/v1/outbox?email=${encodeURIComponent(email)}`);
  return (await res.json()).filter((m) => m.kind === kind).length;
}

describe('auth, as the hosted service behaves', () => {
  test('signing up again: an unconfirmed address is mailed again, a confirmed one learns nothing', async () => {
    const email = freshEmail('again');
    const first = authClient(mailing);
    const signedUp = await first.signUp({ email, password, options: { emailRedirectTo: redirectTo } });
    assert.equal(signedUp.error, null);
    const firstMail = await latestMail(mailing, email, 'signup');

    const second = authClient(mailing);
    const repeated = await second.signUp({ email, password, options: { emailRedirectTo: redirectTo } });
    assert.equal(repeated.error, null);
    assert.equal(repeated.data.session, null);
    assert.equal(repeated.data.user.id, signedUp.data.user.id);
    assert.equal(repeated.data.user.identities.length, 1);
    assert.equal(await outboxCount(mailing, email, 'signup'), 2);
    const secondMail = await latestMail(mailing, email, 'signup');
    assert.notEqual(secondMail.link, firstMail.link);
    // Only the newest link works, and it belongs to the newest sign-up's PKCE flow.
    assert.equal((await followToApp(firstMail.link)).searchParams.get('code'), null);
    const code = (await followToApp(secondMail.link)).searchParams.get('code');
    assert.ok(code);
    assert.equal((await second.exchangeCodeForSession(code)).error, null);

    const confirmed = await authClient(mailing).signUp({ email, password: 'someone else 1', options: { emailRedirectTo: redirectTo } });
    assert.equal(confirmed.error, null);
    assert.equal(confirmed.data.session, null);
    assert.equal(confirmed.data.user.email, email);
    assert.deepEqual(confirmed.data.user.identities, []);
    assert.notEqual(confirmed.data.user.id, signedUp.data.user.id);
    assert.equal(await outboxCount(mailing, email, 'signup'), 2, 'no mail for a confirmed address');
    // The account and its password are untouched.
    assert.equal((await authClient(mailing).signInWithPassword({ email, password })).error, null);

    // With autoconfirm an existing address is refused outright (see the sign-up errors above).
  });

  test('a password change ends the other sessions and voids links mailed before it', async () => {
    const { auth, email } = await signedUpUser('rotate');
    const other = authClient(instant);
    assert.equal((await other.signInWithPassword({ email, password })).error, null);
    assert.equal((await authClient(instant).resetPasswordForEmail(email, { redirectTo })).error, null);
    const recovery = await latestMail(instant, email, 'recovery');
    assert.ok(recovery?.link);

    assert.equal((await auth.updateUser({ password: 'brand new 2468' })).error, null);

    const refreshed = await other.refreshSession();
    assert.ok(refreshed.error, 'the other session\'s refresh token no longer works');
    assert.equal(refreshed.data.session, null);
    const own = await auth.refreshSession();
    assert.equal(own.error, null, 'the session that changed the password goes on');
    const stale = await followToApp(recovery.link);
    assert.equal(stale.searchParams.get('code'), null);
    assert.ok(stale.searchParams.get('error') || stale.hash.includes('error'), `${stale}`);
  });

  test('a wrong PKCE verifier is refused without using the code up', async () => {
    const storage = memoryStorage();
    const auth = authClient(mailing, storage);
    const email = freshEmail('verifier');
    assert.equal((await auth.signUp({ email, password, options: { emailRedirectTo: redirectTo } })).error, null);
    const code = (await followToApp((await latestMail(mailing, email, 'signup')).link)).searchParams.get('code');
    assert.ok(code);
    const key = [...storage.items.keys()].find((k) => k.endsWith('-code-verifier'));
    assert.ok(key, 'the client stored its verifier');
    // The client may keep the verifier JSON-encoded, with the flow's kind after a '/'.
    const stored = storage.items.get(key);
    const encoded = stored.startsWith('"');
    const good = encoded ? JSON.parse(stored) : stored;
    const slash = good.indexOf('/');
    const wrongValue = 'A'.repeat(43) + (slash >= 0 ? good.slice(slash) : '');
    storage.setItem(key, encoded ? JSON.stringify(wrongValue) : wrongValue);
    const wrong = await auth.exchangeCodeForSession(code);
    expectAuthError(wrong.error, 'bad_code_verifier');

    storage.setItem(key, stored);
    const right = await auth.exchangeCodeForSession(code);
    assert.equal(right.error, null);
    assert.equal(right.data.user.email, email);
    storage.setItem(key, stored);
    const reused = await auth.exchangeCodeForSession(code);
    assert.ok(reused.error, 'the code is used up by the exchange that succeeded');
  });
});

describe('rest, what the clients send beyond the app', () => {
  const articles = demoArticles();
  const feedArgs = { p_user_id: null, p_user_lang: 'en', p_user_region: '', p_categories: [], p_limit: 100 };

  test('select, filters, order and limit apply to a procedure\'s rows', async () => {
    const { data: all, error } = await restClient(instant).rpc('get_user_feed', feedArgs);
    assert.equal(error, null);
    assert.ok(all.length >= 4);
    const ids = all.map((r) => r.id).sort();
    const chosen = ids.slice(0, 3);

    const shaped = await restClient(instant)
      .rpc('get_user_feed', feedArgs)
      .select('id,title')
      .in('id', chosen)
      .order('id', { ascending: false })
      .limit(2);
    assert.equal(shaped.error, null);
    assert.deepEqual(
      shaped.data,
      [...chosen]
        .reverse()
        .slice(0, 2)
        .map((id) => ({ id, title: all.find((r) => r.id === id).title })),
    );

    const one = await restClient(instant).rpc('get_user_feed', feedArgs).select('id').eq('id', chosen[1]).single();
    assert.equal(one.error, null);
    assert.deepEqual(one.data, { id: chosen[1] });

    // The same through GET: arguments and filters side by side in the query string.
    const getArgs = { p_user_id: randomUUID(), p_user_lang: 'en', p_user_region: '', p_categories: '{}', p_limit: 100 };
    const { data: posted } = await restClient(instant).rpc('get_user_feed', getArgs);
    assert.ok(posted.length >= 2);
    const viaGet = await restClient(instant).rpc('get_user_feed', getArgs, { get: true }).select('id').eq('id', posted[1].id);
    assert.equal(viaGet.error, null);
    assert.deepEqual(viaGet.data, [{ id: posted[1].id }]);

    const wrong = await restClient(instant).rpc('get_user_feed', feedArgs).select('no_such_column');
    assert.equal(wrong.status, 400);
    assert.equal(wrong.error?.code, '42703');
  });

  test('count=exact, planned and estimated give the total', async () => {
    const total = articles.length;
    for (const count of ['exact', 'planned', 'estimated']) {
      const page = await restClient(instant).from('articles').select('id', { count }).order('id').limit(3);
      assert.equal(page.error, null, count);
      assert.equal(page.data.length, 3, count);
      assert.equal(page.count, total, count);
    }
    const head = await restClient(instant).from('articles').select('*', { count: 'exact', head: true });
    assert.equal(head.error, null);
    assert.equal(head.count, total);

    const withEnglish = articles.filter((a) => a.narration?.en).length;
    const filtered = await restClient(instant)
      .from('articles')
      .select('id', { count: 'exact' })
      .not('audio_url_en', 'is', null)
      .range(1, 2);
    assert.equal(filtered.error, null);
    assert.equal(filtered.count, withEnglish);
    assert.equal(filtered.data.length, 2);

    const nothing = await restClient(instant).from('articles').select('id', { count: 'exact' }).eq('id', randomUUID());
    assert.equal(nothing.count, 0);
    assert.deepEqual(nothing.data, []);

    const feed = await restClient(instant).rpc('get_user_feed', feedArgs, { count: 'exact' }).limit(2);
    assert.equal(feed.error, null);
    assert.equal(feed.data.length, 2);
    const { data: fullFeed } = await restClient(instant).rpc('get_user_feed', feedArgs);
    assert.equal(feed.count, fullFeed.length);
  });

  test('array insert and upsert with the quoted columns parameter', async () => {
    const { user, session } = await signedUpUser('bulk');
    const db = restClient(instant, session.access_token);
    const picked = articles.slice(3, 6).map((a) => a.id);

    const inserted = await db
      .from('saved_articles')
      .insert([
        { user_id: user.id, profile_id: user.id, article_id: picked[0] },
        { user_id: user.id, profile_id: user.id, article_id: picked[1] },
      ])
      .select('article_id');
    assert.equal(inserted.error, null);
    assert.deepEqual(inserted.data.map((r) => r.article_id).sort(), picked.slice(0, 2).sort());

    const counted = await db.from('saved_articles').upsert(
      [
        { user_id: user.id, profile_id: user.id, article_id: picked[1] },
        { user_id: user.id, profile_id: user.id, article_id: picked[2] },
      ],
      { onConflict: 'user_id,article_id', ignoreDuplicates: true, count: 'exact' },
    );
    assert.equal(counted.error, null);
    assert.equal(counted.count, 1);

    const merged = await db
      .from('profiles')
      .upsert([{ id: user.id, full_name: 'Bulk Writer', preferred_language: 'es' }])
      .select('id,full_name,preferred_language');
    assert.equal(merged.error, null);
    assert.deepEqual(merged.data, [{ id: user.id, full_name: 'Bulk Writer', preferred_language: 'es' }]);

    const { data: saved } = await db.from('saved_articles').select('article_id');
    assert.deepEqual(saved.map((r) => r.article_id).sort(), [...picked].sort());
  });

  test('in() with values that start with a double quote', async () => {
    const { user, session } = await signedUpUser('quotes');
    const db = restClient(instant, session.access_token);
    const odd = '"Quoted start';
    assert.equal((await db.from('profiles').upsert({ id: user.id, full_name: odd })).error, null);
    for (const values of [[odd], [odd, 'someone else'], ['"', odd]]) {
      const { data, error } = await db.from('profiles').select('full_name').in('full_name', values);
      assert.equal(error, null, JSON.stringify(values));
      assert.deepEqual(data, [{ full_name: odd }], JSON.stringify(values));
    }
  });
});
