// terminal.js: the browser terminal (terminal.html).  It asks the board for
// the visitor's session and anti-forgery token (GET /api/session, which
// sets the session cookie), opens the WebSocket /api/terminal with that
// token, and joins it to an xterm.js terminal: what is typed goes to the
// board in text frames, the window size in a 4-byte binary frame (columns,
// rows, 16 bits each, high byte first), and what the board sends is shown.
// The board echoes and edits the line itself, as it does for telnet.
'use strict';

(function () {
  const status = document.getElementById('terminal-status');
  // A phone's narrow window gets a smaller font, so that more columns fit.
  const narrow = window.matchMedia('(max-width: 600px)');
  const fontSize = () => (narrow.matches ? 13 : 15);
  const terminal = new Terminal({ cursorBlink: true, fontSize: fontSize(), scrollback: 2000 });
  const fit = new FitAddon.FitAddon();
  terminal.loadAddon(fit);
  terminal.open(document.getElementById('terminal'));
  fit.fit();

  let socket = null;

  function sendWindowSize() {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    const size = new DataView(new ArrayBuffer(4));
    size.setUint16(0, terminal.cols);
    size.setUint16(2, terminal.rows);
    socket.send(size.buffer);
  }

  async function call() {
    let token;
    try {
      const response = await fetch('/api/session', { credentials: 'same-origin' });
      if (!response.ok) throw new Error((await response.json()).error || response.statusText);
      token = (await response.json()).token;
    } catch (error) {
      status.textContent = `The board cannot be reached (${error.message}). Reload the page to try again.`;
      return;
    }
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(`${scheme}//${location.host}/api/terminal?token=${encodeURIComponent(token)}`);
    socket.onopen = () => {
      status.textContent = 'Connected to the board.';
      sendWindowSize();
      terminal.focus();
    };
    socket.onmessage = (event) => terminal.write(event.data);
    socket.onclose = () => {
      status.textContent = 'The board has closed the connection. Reload the page to call again.';
    };
  }

  // Cursor and function keys send escape sequences the board's line
  // editing does not take: only typed text goes out.
  terminal.onData((data) => {
    if (socket && socket.readyState === WebSocket.OPEN && !data.startsWith('\x1b')) socket.send(data);
  });
  terminal.onResize(sendWindowSize);
  window.addEventListener('resize', () => {
    terminal.options.fontSize = fontSize();
    fit.fit();
  });

  call();
})();
