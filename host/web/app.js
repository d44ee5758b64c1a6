// app.js: the behaviour of the handle changer's page.  It talks to the
// board's /api/ requests (host/server/web_api.h): log on and off, the
// standing, welcome and help texts, checks and changes of handles, the
// refusal reason, and notices the board shows to the channel.  Every request
// after the first carries the anti-forgery token the board handed out; the
// session itself lives in an HttpOnly cookie this script never sees.
'use strict';

const STANDING_WORDS = {
  0: 'not allowed to change handles',
  1: 'waiting period still runs',
  2: 'cannot pay for a change',
  3: 'may change the own handle',
  4: 'privileged',
};
const NOTICE_POLL_MS = 5000;
const CLOSING_POLL_MS = 500;

let token = '';
let pollTimer = null;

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
    return { ok: false, status: 0, data: { error: 'The board cannot be reached.' } };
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
  return { ok: response.ok, status: response.status, data };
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

function showLogon() {
  stopPolling();
  $('board').hidden = true;
  $('logon').hidden = false;
  $('logon-password').value = '';
  $('logon-handle').focus();
}

function showSignedOff(data) {
  showLogon();
  if (data && data.error) say(data.error, true);
}

async function showBoard(handle) {
  $('logon').hidden = true;
  $('board').hidden = false;
  $('outcome').hidden = true;
  $('handle').textContent = handle;
  await refresh();
  startPolling();
}

// Reads the standing, the welcome and the help again.
async function refresh() {
  const entry = await api('/api/entry');
  if (!stillOn(entry)) return;
  const standing = entry.data.kind === 'read_data' ? entry.data.standing : null;
  $('standing').textContent = standing === null ? 'unknown' : `${standing} (${STANDING_WORDS[standing] ?? '?'})`;
  $('standing').dataset.standing = standing ?? '';
  $('forced').hidden = standing !== 4;

  const welcome = await api('/api/welcome');
  if (!stillOn(welcome)) return;
  $('welcome').textContent = answerText(welcome.data);

  const help = await api('/api/help');
  if (!stillOn(help)) return;
  $('help').textContent = help.data.answered ? answerText(help.data) : 'No help is offered to you.';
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
    showSignedOff(result.data.error ? result.data : { error: 'You have been logged off.' });
  } else {
    say(result.data.error || `Error ${result.status}`, true);
  }
  return false;
}

async function logOn(event) {
  event.preventDefault();
  say('');
  const result = await api('/api/logon', {
    handle: $('logon-handle').value,
    password: $('logon-password').value,
  });
  $('logon-password').value = '';
  if (!result.ok) {
    say(result.data.error || `Error ${result.status}`, true);
    return;
  }
  token = result.data.token;
  $('notices').replaceChildren();
  $('notices-box').hidden = true;
  await showBoard(result.data.handle);
}

async function logOff() {
  const result = await api('/api/logoff', {});
  if (result.data.token) token = result.data.token;
  showLogon();
  say(result.ok ? 'Logged off.' : result.data.error || `Error ${result.status}`, !result.ok);
}

function showOutcome(summary, passed, text) {
  $('outcome').hidden = false;
  const line = $('outcome-summary');
  line.textContent = summary;
  line.className = passed ? 'passed' : 'refused';
  $('outcome-text').textContent = text;
  $('reason-box').hidden = true;
}

async function showReason() {
  const result = await api('/api/failreason');
  if (!stillOn(result)) return;
  $('reason').textContent = answerText(result.data) || 'No reason was given.';
  $('reason-box').hidden = false;
}

// Sends a check or a change; OLD_HANDLE is empty for the own handle.
async function propose(action, oldHandle, newHandle) {
  say('');
  const result = await api(action === 'change' ? '/api/change' : '/api/check', {
    old_handle: oldHandle,
    new_handle: newHandle,
  });
  if (!stillOn(result)) return;
  const data = result.data;
  if (data.kind === 'reject') {
    showOutcome('The board refused the request.', false, '');
  } else if (data.kind === 'write_body') {
    const who = data.old_handle ? `${data.old_handle} would become` : 'Your handle would become';
    showOutcome(`Check passed: ${who} ${data.new_handle}.`, true, '');
  } else if (data.code === 1 && data.closing) {
    showOutcome('Change made.', true, clean(data.text));
    awaitDisconnect();
  } else if (data.code === 1) {
    showOutcome('Change made.', true, clean(data.text));
    await refresh();
  } else {
    showOutcome(action === 'change' ? 'Change refused.' : 'Check refused.', false, clean(data.text));
    await showReason();
  }
}

function onPropose(oldInput, newInput) {
  return (event) => {
    event.preventDefault();
    const action = event.submitter ? event.submitter.value : 'check';
    propose(action, oldInput ? oldInput.value : '', newInput.value);
  };
}

function startPolling(interval = NOTICE_POLL_MS, onSignedOff = () => showSignedOff({ error: 'You have been logged off.' })) {
  stopPolling();
  pollTimer = setInterval(async () => {
    const result = await api('/api/notices');
    if (result.ok && result.data.signed_on === false) onSignedOff();
  }, interval);
}

// After his own change the user is disconnected once the board has done
// the change's work (mail forwarding); he then logs on under the new handle.
function awaitDisconnect() {
  for (const button of document.querySelectorAll('#board form button')) button.disabled = true;
  say('Your handle has been changed; disconnecting...');
  startPolling(CLOSING_POLL_MS, () => {
    for (const button of document.querySelectorAll('#board form button')) button.disabled = false;
    showLogon();
    say('Disconnected. Log on under your new handle.');
  });
}

function stopPolling() {
  if (pollTimer !== null) clearInterval(pollTimer);
  pollTimer = null;
}

async function start() {
  $('logon-form').addEventListener('submit', logOn);
  $('logoff-button').addEventListener('click', logOff);
  $('own-form').addEventListener('submit', onPropose(null, $('own-new')));
  $('forced-form').addEventListener('submit', onPropose($('forced-old'), $('forced-new')));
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
