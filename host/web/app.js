// app.js: the behaviour of the handle changer's page.  It talks to the
// board's /api/ requests (host/server/web/web_api.h): sign up, log on and off,
// what the user may do and his balance, welcome and help texts, checks and
// changes of handles (a paid change confirmed first, with its price and the
// balance), the refusal reason, and notices the board shows to the channel.
// Each outcome appears under the buttons that asked for it, announced to
// screen readers; a change of the own handle ends on a screen of its own
// that stays until the visitor logs on under the new handle.  One change
// is under way at a time: while a check or a change is being answered, or
// a paid change waits for the visitor's yes or no, every check and change
// button waits, and the box of the one under way says so; a confirmed
// change is made exactly as the confirmation showed it.  Every request
// after the first carries the anti-forgery token the board handed out; the
// session itself lives in an HttpOnly cookie this script never sees.  A
// throttled log-on holds the log-on button for the board's Retry-After,
// counting the seconds down.  Focus: the log-on screen starts on its first
// empty field, the board on the new-handle field, a confirmation on No;
// after a passed check the button that asked keeps it, after any other
// outcome the first field of the form that asked gets it.
'use strict';

const STANDING_WORDS = {
  0: 'You may not change your handle.',
  1: 'You cannot change your handle yet: too little time has passed since your last change.',
  2: 'You cannot pay for a handle change now.',
  3: 'You may change your handle.',
  4: "You may change your own handle and other users' handles, free of charge.",
};
const MAY_CHANGE_OWN = 3;
const PRIVILEGED = 4;
const NOTICE_POLL_MS = 5000;
const CLOSING_POLL_MS = 500;
const COUNTDOWN_TICK_MS = 250;
// The field that takes the focus after an outcome shown in each box.
const FIRST_FIELD = { 'own-outcome': 'own-new', 'forced-outcome': 'forced-old' };

let token = '';
let pollTimer = null;
let entry = null;  // the last /api/entry answer: standing, balance, price
let busy = false;  // a check or change is under way (see underWay)
let logonHeld = null;  // the countdown of a throttled log-on (see holdLogon)

const PROPOSE_BUTTONS = ['own-check', 'own-change', 'forced-check', 'forced-change'];

const $ = (id) => document.getElementById(id);

// Board texts are terminal texts: drop colour sequences, bells and CRs.
function clean(text) {
  return String(text ?? '')
    .replace(/\x1b\[[0-9;]*[A-Za-z]/g, '')
    .replace(/[\x00-\x08\x0b-\x1f\x7f]/g, '')
    .trim();
}

function say(text, isError) {
  const message = $('message');
  message.textContent = text;
  message.classList.toggle('error', Boolean(isError));
}

async function api(path, fields) {
  const options = { method: 'GET', credentials: 'same-origin', headers: {} };
  if (token) options.headers['X-Vidirero-Token'] = token;
  if (fields) {
    options.method = 'POST';
    options.body = new URLSearchParams(fields);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    return { ok: false, status: 0, retryAfter: 0, data: { error: 'The board cannot be reached.' } };
  }
  // The body is read once: as text, then parsed, so that a plain-text
  // refusal (a foreign Host or Origin, a malformed request) is still shown.
  const raw = await response.text().catch(() => '');
  let data;
  try {
    data = JSON.parse(raw);
  } catch (e) {
    data = { error: raw.trim() || `Error ${response.status}` };
  }
  if (Array.isArray(data.notices)) addNotices(data.notices);
  const retryAfter = Number.parseInt(response.headers.get('Retry-After') ?? '', 10);
  return { ok: response.ok, status: response.status, retryAfter: Number.isNaN(retryAfter) ? 0 : retryAfter, data };
}

function addNotices(notices) {
  const list = $('notices');
  for (const notice of notices) {
    const text = clean(notice);
    if (!text) continue;
    const item = document.createElement('li');
    item.textContent = text;
    list.append(item);
  }
  $('notices-box').hidden = list.children.length === 0;
}

function showLogon(handle) {
  stopPolling();
  $('board').hidden = true;
  $('success').hidden = true;
  $('farewell').hidden = true;
  $('logon').hidden = false;
  $('logon-password').value = '';
  if (handle !== undefined) $('logon-handle').value = handle;
  (handle ? $('logon-password') : $('logon-handle')).focus();
}

// Shows on the log-on screen, first, what the board last said to the
// visitor's channel as it sent him off (the notice of a forced change of
// his handle, or its alert at log-on); hides the box when there is nothing.
function showFarewell(notices) {
  const text = (notices ?? []).map(clean).filter(Boolean).join('\n\n');
  $('farewell-text').textContent = text;
  $('farewell').hidden = !text;
  if (text) $('farewell').focus();
}

function showSignedOff(data) {
  showLogon();
  if (data && data.error) say(data.error, true);
  showFarewell(data && data.notices);
}

async function showBoard(handle) {
  $('logon').hidden = true;
  $('success').hidden = true;
  $('board').hidden = false;
  for (const id of ['own-outcome', 'forced-outcome']) showOutcome(id, '', true, '');
  $('handle').textContent = handle;
  $('own-new').focus();
  await refresh();
  startPolling();
}

// Reads the standing and balance, the welcome and the help again.
async function refresh() {
  const result = await api('/api/entry');
  if (!stillOn(result)) return;
  entry = result.data;
  const standing = entry.kind === 'read_data' ? entry.standing : null;
  // The handle changer learns that a user cannot pay only when it takes the
  // charge (with no waiting period it does not ask before); the board's
  // quote, by the changer's rule, tells him now, before he types a handle.
  const cannotPay = standing === MAY_CHANGE_OWN && entry.payment === 'cannot_pay';
  $('standing').textContent = cannotPay ? STANDING_WORDS[2] : STANDING_WORDS[standing] ?? 'What you may do is not known now.';
  $('standing').dataset.standing = cannotPay ? 2 : standing ?? '';
  $('balance').textContent = entry.balance_text ?? '';
  $('price').textContent = [2, MAY_CHANGE_OWN].includes(standing) ? entry.price_text ?? '' : '';
  $('forced').hidden = standing !== PRIVILEGED;
  for (const id of ['own-check', 'own-change']) $(id).disabled = cannotPay;

  const welcome = await api('/api/welcome');
  if (!stillOn(welcome)) return;
  $('welcome').textContent = answerText(welcome.data);

  const help = await api('/api/help');
  if (!stillOn(help)) return;
  // The changer's help for a user it thinks may change would contradict
  // the quote: the quote's words stand instead.
  if (cannotPay) $('help').textContent = entry.price_text;
  else $('help').textContent = help.data.answered ? answerText(help.data) : 'No help is offered to you.';
}

function answerText(data) {
  if (data.kind === 'reject') return 'The board refused the request.';
  return clean(data.text);
}

// Returns whether the user is still logged on after RESULT; if not, goes
// back to the log-on form.
function stillOn(result) {
  if (result.ok && result.data.signed_on !== false) {
    if (result.data.handle) $('handle').textContent = result.data.handle;
    return true;
  }
  if (result.status === 401 || result.data.signed_on === false) {
    showSignedOff({ error: result.data.error || 'You have been logged off.', notices: result.data.notices });
  } else {
    say(result.data.error || `Error ${result.status}`, true);
  }
  return false;
}

async function logOn(event) {
  event.preventDefault();
  if (logonHeld !== null) return;
  await enter('/api/logon', $('logon-handle').value, $('logon-password').value);
  $('logon-password').value = '';
}

async function signUp(event) {
  event.preventDefault();
  const password = $('signup-password').value;
  if (password !== $('signup-again').value) {
    say('The two passwords do not match.', true);
    $('signup-again').focus();
    return;
  }
  await enter('/api/signup', $('signup-handle').value, password);
  $('signup-password').value = '';
  $('signup-again').value = '';
}

// Logs on (or signs up and logs on) through PATH.
async function enter(path, handle, password) {
  say('');
  const result = await api(path, { handle: handle.trim(), password });
  if (!result.ok) {
    say(result.data.error || `Error ${result.status}`, true);
    if (path === '/api/logon') {
      $('logon-password').focus();
      if (result.status === 429) holdLogon(result.retryAfter);
    }
    showFarewell(result.data.notices);
    return;
  }
  showFarewell([]);
  token = result.data.token;
  $('notices').replaceChildren();
  $('notices-box').hidden = true;
  await showBoard(result.data.handle);
}

// Holds the log-on button for SECONDS (at least one), showing the seconds
// left as they count down; the board refuses a log-on before then.
function holdLogon(seconds) {
  const until = Date.now() + Math.max(1, seconds) * 1000;
  const button = $('logon-button');
  const left = $('logon-wait');
  const tick = () => {
    const remaining = Math.ceil((until - Date.now()) / 1000);
    if (remaining > 0) {
      left.textContent = `You may log on again in ${remaining} ${remaining === 1 ? 'second' : 'seconds'}.`;
      return;
    }
    clearInterval(logonHeld);
    logonHeld = null;
    left.hidden = true;
    left.textContent = '';
    button.disabled = false;
  };
  if (logonHeld !== null) clearInterval(logonHeld);
  button.disabled = true;
  left.hidden = false;
  tick();
  logonHeld = setInterval(tick, COUNTDOWN_TICK_MS);
}

async function logOff() {
  const result = await api('/api/logoff', {});
  if (result.data.token) token = result.data.token;
  showLogon();
  say(result.ok ? 'Logged off.' : result.data.error || `Error ${result.status}`, !result.ok);
}

// Shows an outcome in the box ID under the buttons that asked for it.
function showOutcome(id, summary, passed, text) {
  const box = $(id);
  const line = box.querySelector('.summary');
  line.textContent = summary;
  line.className = `summary ${passed ? 'passed' : 'refused'}`;
  const body = box.querySelector('.text');
  body.textContent = text;
  body.hidden = !text;
}

// The refusal in the module's words: the answer's own text, or when it has
// none the reason the board keeps for the last refusal.
async function refusalText(data) {
  if (clean(data.text)) return clean(data.text);
  const reason = await api('/api/failreason');
  return stillOn(reason) ? answerText(reason.data) || 'No reason was given.' : '';
}

// Asks, in a dialog titled TITLE with the lines FIRST and SECOND, whether
// to make a change; the safe answer (No) has the focus.
function confirmChange(title, first, second) {
  const dialog = $('confirm');
  $('confirm-title').textContent = title;
  $('confirm-price').textContent = first;
  $('confirm-balance').textContent = second;
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'yes'), { once: true });
    dialog.returnValue = '';
    dialog.showModal();
    $('confirm-no').focus();
  });
}

// The paid change of the own handle to NEW_HANDLE: its price and balance.
const confirmPaidChange = (newHandle) =>
  confirmChange(`Change your handle to ${newHandle}?`, entry.payment_text, entry.balance_text);

// The forced change of OLD_HANDLE (as stored) to NEW_HANDLE, as the
// terminal asks it.
const confirmForcedChange = (oldHandle, newHandle) =>
  confirmChange(`Change the handle of ${oldHandle} to ${newHandle}?`,
                `${oldHandle} will log on as ${newHandle} from now on; he is told at once, or at his next log-on.`,
                'A change of another user\'s handle is free.');

async function send(action, oldHandle, newHandle) {
  const result = await api(action === 'change' ? '/api/change' : '/api/check', {
    old_handle: oldHandle,
    new_handle: newHandle,
  });
  return stillOn(result) ? result.data : null;
}

// Runs WORK, a check or a change shown in the box BOX, as the one under
// way: until it is done every check and change button waits, and BOX says
// why.  Then, if the board is still shown, the button that asked gets the
// focus back when WORK answers true (a passed check), and the first field
// of BOX's form otherwise.
async function underWay(box, work) {
  const asked = document.activeElement;
  busy = true;
  const working = $(box).querySelector('.working');
  working.hidden = false;
  for (const id of PROPOSE_BUTTONS) $(id).disabled = true;
  let keepFocus = false;
  try {
    keepFocus = await work();
  } finally {
    busy = false;
    working.hidden = true;
    for (const id of PROPOSE_BUTTONS) $(id).disabled = false;
    if (!$('board').hidden) {
      (keepFocus && asked && PROPOSE_BUTTONS.includes(asked.id) ? asked : $(FIRST_FIELD[box])).focus();
    }
  }
}

// Sends a check or a change; OLD_HANDLE is empty for the own handle.  An
// own change is checked first (which charges nothing), to learn the handle
// as it will be stored; a paid one is made only once the user confirms,
// and the change asked for is the handle the confirmation showed.  Answers
// whether a check passed.
async function propose(box, action, oldHandle, newHandle) {
  say('');
  if (action === 'change' && !oldHandle) {
    const check = await send('check', '', newHandle);
    if (!check) return false;
    if (check.kind !== 'write_body') return showAnswer(box, 'change', check);
    const paid = entry && entry.standing === MAY_CHANGE_OWN && entry.paid;
    if (paid && !(await confirmPaidChange(check.new_handle))) {
      showOutcome(box, 'Nothing was changed.', false, '');
      return false;
    }
    const data = await send('change', '', check.new_handle);
    return data ? showAnswer(box, action, data, check.new_handle) : false;
  }
  if (action === 'change') {
    // A forced change is checked first too, to name both handles as stored.
    const check = await send('check', oldHandle, newHandle);
    if (!check) return false;
    if (check.kind !== 'write_body') return showAnswer(box, 'change', check);
    if (!(await confirmForcedChange(check.old_handle, check.new_handle))) {
      showOutcome(box, 'Nothing was changed.', false, '');
      return false;
    }
  }
  const data = await send(action, oldHandle, newHandle);
  return data ? showAnswer(box, action, data) : false;
}

// Shows the answer DATA to ACTION; NEW_HANDLE is the own handle it made.
// Answers whether it was a passed check.
async function showAnswer(box, action, data, newHandle) {
  if (data.kind === 'reject') {
    showOutcome(box, 'The board refused the request.', false, '');
  } else if (data.kind === 'write_body') {
    const who = data.old_handle ? `${data.old_handle} would become` : 'Your handle would become';
    showOutcome(box, `Check passed: ${who} ${data.new_handle}.`, true, '');
  } else if (data.code === 1 && data.closing) {
    showSuccess(data, newHandle);
  } else if (data.code === 1) {
    showOutcome(box, 'Change made.', true, clean(data.text));
    await refresh();
  } else {
    const what = action === 'change' ? 'Not changed.' : 'Check refused.';
    showOutcome(box, what, false, await refusalText(data));
  }
  return data.kind === 'write_body';
}

function onPropose(box, oldInput, newInput) {
  return (event) => {
    event.preventDefault();
    if (busy) return;
    const action = event.submitter ? event.submitter.value : 'check';
    underWay(box, () => propose(box, action, oldInput ? oldInput.value.trim() : '', newInput.value.trim()));
  };
}

function startPolling(interval = NOTICE_POLL_MS,
                      onSignedOff = (data) => showSignedOff({ error: 'You have been logged off.', notices: data.notices })) {
  stopPolling();
  pollTimer = setInterval(async () => {
    const result = await api('/api/notices');
    if (result.ok && result.data.signed_on === false) onSignedOff(result.data);
  }, interval);
}

// After his own change the user is disconnected once the board has done
// the change's work (mail forwarding).  The success screen stays until he
// moves on; its button logs on under the new handle once the work is done.
function showSuccess(data, handle) {
  $('board').hidden = true;
  $('success').hidden = false;
  $('success-handle').textContent = handle;
  $('success-text').textContent = [clean(data.text), data.charged_text].filter(Boolean).join('\n');
  $('success-status').textContent = 'Finishing your change (your mail follows your new handle)...';
  const button = $('success-logon');
  button.textContent = `Log on as ${handle}`;
  button.disabled = true;
  button.onclick = () => {
    say('');
    showLogon(handle);
  };
  $('success-title').focus();
  startPolling(CLOSING_POLL_MS, () => {
    stopPolling();
    $('success-status').textContent = 'Done. Log on under your new handle with your password.';
    button.disabled = false;
  });
}

function stopPolling() {
  if (pollTimer !== null) clearInterval(pollTimer);
  pollTimer = null;
}

async function start() {
  $('logon-form').addEventListener('submit', logOn);
  $('signup-form').addEventListener('submit', signUp);
  $('signup-open').addEventListener('click', () => {
    $('signup-form').hidden = false;
    $('signup-handle').focus();
  });
  $('logoff-button').addEventListener('click', logOff);
  $('own-form').addEventListener('submit', onPropose('own-outcome', null, $('own-new')));
  $('forced-form').addEventListener('submit', onPropose('forced-outcome', $('forced-old'), $('forced-new')));
  const result = await api('/api/session');
  if (!result.ok) {
    say(result.data.error || 'The board cannot be reached.', true);
    return;
  }
  token = result.data.token;
  if (result.data.signed_on) {
    await showBoard(result.data.handle);
  } else {
    showLogon();
  }
}

document.addEventListener('DOMContentLoaded', start);
