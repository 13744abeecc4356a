// The host as the page sees it: `window.__TOLMEK__`. The desktop window injects this script into
// its top frame only, with its per-start secret, which every call carries; the serve mode into the
// pages it serves, without a secret: there the page gets the token from the printed address's
// fragment ("#token=..."), which no browser sends to a server, keeps it for this tab in its
// per-window storage (a reload goes on working), takes it out of the address bar and sends it
// only as the X-Tolmek-Token header. No cookie carries it, so no other server on 127.0.0.1 ever
// receives it. Stored files (`assetUrl`) need it too: there the page reads them through
// `readAsset`, since an <img> cannot send a header. Commands and the host's own facilities travel as
// POST requests to the page's own origin and come back as the envelope {"ok":true,"value":...} or
// {"ok":false,"error":"..."}; a rejection is always a plain string. Byte arrays go both ways as
// bytes: an argument that is a Uint8Array (or another byte view) reaches the command as its list
// of numbers, and a reply that is a non-empty list of numbers 0 to 255 arrives as a Uint8Array.
(() => {
  "use strict";
  // The page's own origin, or the app's scheme when a debug build shows the development server.
  const base = "__TOLMEK_BASE__";
  const injected = "__TOLMEK_SECRET__";
  const served = injected === "";
  const TOKEN_KEY = "tolmek:serve-token";

  // The serve mode's token: from the address's fragment when it carries one (the printed
  // address), else from this tab's storage. The fragment leaves the address bar at once, so the
  // token appears neither in the history nor in an address the user copies.
  const servedToken = () => {
    let token = "";
    try {
      const fragment = new URLSearchParams(location.hash.slice(1));
      const given = fragment.get("token");
      if (given) {
        token = given;
        fragment.delete("token");
        const rest = fragment.toString();
        history.replaceState(history.state, "", location.pathname + location.search + (rest ? `#${rest}` : ""));
        sessionStorage.setItem(TOKEN_KEY, token);
      } else {
        token = sessionStorage.getItem(TOKEN_KEY) || "";
      }
    } catch {
      // No storage (a sandboxed frame): the page has no session and every call is refused.
    }
    return token;
  };
  const secret = served ? servedToken() : injected;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asUint8 = (value) =>
    value instanceof ArrayBuffer ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  // The body of a call. Byte arrays (Uint8Array and the like) are lists of numbers to the host;
  // they travel as binary parts after the JSON text, each standing in it as "\u0000<nonce>:<i>",
  // and the host writes the lists (a 10 MB file is 36 MB as JSON text, which takes seconds to
  // build here and to carry).
  const holdsBytes = (value) => {
    if (value === null || typeof value !== "object") return false;
    if (isBytes(value)) return true;
    return (Array.isArray(value) ? value : Object.values(value)).some(holdsBytes);
  };

  const encodeCall = (args) => {
    // Without byte arrays the text is written without a replacer, which is markedly faster for
    // the long texts of the storage snapshot.
    if (!holdsBytes(args)) return { body: JSON.stringify(args === undefined ? {} : args), headers: { "Content-Type": "application/json" } };
    const parts = [];
    const nonce = `${Date.now().toString(36)}${Math.random().toString(36).slice(2)}`;
    const json = JSON.stringify(args === undefined ? {} : args, (_key, value) => {
      if (!isBytes(value)) return value;
      parts.push(asUint8(value));
      return `\u0000${nonce}:${parts.length - 1}`;
    });
    if (parts.length === 0) return { body: json, headers: { "Content-Type": "application/json" } };
    const head = new TextEncoder().encode(json);
    const body = new Uint8Array(parts.reduce((sum, part) => sum + part.byteLength, head.byteLength));
    body.set(head, 0);
    let offset = head.byteLength;
    for (const part of parts) {
      body.set(part, offset);
      offset += part.byteLength;
    }
    const layout = `${nonce};${head.byteLength};${parts.map((part) => part.byteLength).join(",")}`;
    return { body, headers: { "Content-Type": "application/x-tolmek-args", "X-Tolmek-Bytes": layout } };
  };

  // A success envelope begins with these bytes; the page then needs nothing else of a reply it ignores.
  const SUCCESS = new TextEncoder().encode('{"ok":true');

  // Reads a reply whose value the caller does not use (the storage snapshot, as large as the
  // books) without decoding or parsing it: its beginning tells success, and the rest is not read
  // at all (the host answers only once the command is done). Anything else is read whole, as the
  // envelope it is.
  const ignoredReply = async (response) => {
    const reader = response.body.getReader();
    const kept = [];
    let compared = 0;
    let success = true;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (let index = 0; compared < SUCCESS.length && index < value.byteLength; index += 1, compared += 1) {
        if (value[index] !== SUCCESS[compared]) success = false;
      }
      if (success && compared === SUCCESS.length) {
        reader.cancel().catch(() => undefined);
        return undefined;
      }
      kept.push(value);
    }
    return JSON.parse(new TextDecoder().decode(await new Blob(kept).arrayBuffer()));
  };

  // The page's turn: a task behind whatever waits (a message rather than a timer, which nested
  // this deep is held back a few milliseconds each time).
  const nextTurn = () =>
    new Promise((resume) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        channel.port1.close();
        resume();
      };
      channel.port2.postMessage(null);
    });

  // Bytes of a reply decoded at once.
  const DECODED_AT_ONCE = 1 << 20;

  // The text of a reply, decoded piece by piece while it arrives: a reply as large as the books
  // (the storage snapshot) comes in many pieces, and the decoding then overlaps the wait. Pieces
  // already there (and they may be large) are read one after the other without the page's turn
  // between them, so the page gets its turn after every few milliseconds of decoding.
  const replyText = async (response) => {
    if (!response.body) return response.text();
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    const parts = [];
    let until = performance.now() + 12;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (let at = 0; at < value.byteLength; at += DECODED_AT_ONCE) {
        parts.push(decoder.decode(value.subarray(at, at + DECODED_AT_ONCE), { stream: true }));
        if (performance.now() > until) {
          await nextTurn();
          until = performance.now() + 12;
        }
      }
    }
    parts.push(decoder.decode());
    return parts.join("");
  };

  // The steps of reading a large reply, for whoever measures the opening (the page's timeline).
  const mark = (name) => {
    try {
      performance.mark(name);
    } catch {
      // A timeline without marks.
    }
  };

  // A buffer for `length` bytes with a sixteenth to spare behind them (the page may lay out a body
  // of about their size in it later).
  const withRoom = (length) => new Uint8Array(length + (length >> 4));

  // The same buffer, made on a thread of its own and handed over: a new buffer is cleared before
  // it is used, and clearing the hundred and more megabytes of big books on the page's thread held
  // the page still for up to a sixth of a second while their reply began to arrive. Where no
  // such thread can be had (or it fails to make the buffer, or takes longer than a few seconds),
  // the page makes it itself.
  const ROOM_MAKER = "onmessage = (event) => { const room = new ArrayBuffer(event.data); postMessage(room, [room]); };";
  const ROOM_MAKER_LIMIT_MS = 3000;
  let roomMakerUrl;
  const withRoomElsewhere = (length) =>
    new Promise((resolve, reject) => {
      const size = length + (length >> 4);
      let maker;
      let settled = false;
      const done = (room) => {
        if (settled) return;
        settled = true;
        clearTimeout(late);
        maker?.terminate();
        try {
          resolve(room ?? withRoom(length));
        } catch (error) {
          reject(error);
        }
      };
      const late = setTimeout(() => done(null), ROOM_MAKER_LIMIT_MS);
      try {
        roomMakerUrl ??= URL.createObjectURL(new Blob([ROOM_MAKER], { type: "text/javascript" }));
        maker = new Worker(roomMakerUrl);
      } catch {
        done(null);
        return;
      }
      maker.onmessage = (event) => done(event.data instanceof ArrayBuffer && event.data.byteLength === size ? new Uint8Array(event.data) : null);
      maker.onerror = (event) => {
        event.preventDefault();
        done(null);
      };
      maker.postMessage(size);
    });

  // Reads a response's body into `given` behind its first `had` bytes, as the pieces come, and
  // gives the buffer and the length now in it; where they do not fit (or there is no buffer), the
  // pieces are kept and copied once at the end into a new buffer.
  const readInto = async (response, given, had) => {
    const reader = response.body.getReader();
    let bytes = given;
    const kept = [];
    let length = had;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (bytes && length + value.byteLength <= bytes.byteLength) bytes.set(value, length);
      else {
        // More than it said: the pieces so far are kept like the rest.
        if (bytes) kept.push(bytes.subarray(0, length));
        bytes = null;
        kept.push(value);
      }
      length += value.byteLength;
    }
    if (!bytes) {
      bytes = withRoom(length);
      let at = 0;
      for (const piece of kept) {
        bytes.set(piece, at);
        at += piece.byteLength;
      }
    }
    return { bytes, length };
  };

  // The bytes of a reply as they arrive, in one buffer with room behind them: where the reply says
  // its length, the buffer is made once and the pieces are copied in as they come. The window
  // hands a large reply over in parts (see the request's X-Tolmek-Reply-Parts in `post`): the
  // first response tells the whole length and the name of the rest, which is then asked for a
  // part at a time, each read into the same buffer after the one before. A part that names where
  // the next begins (X-Tolmek-Reply-Next) has the next asked for as soon as it begins to arrive,
  // so that the next is on its way while this one is read.
  const replyBytes = async (response) => {
    mark("tolmek:reply-began");
    if (!response.body) {
      const whole = new Uint8Array(await response.arrayBuffer());
      const bytes = withRoom(whole.byteLength);
      bytes.set(whole);
      return bytes.subarray(0, whole.byteLength);
    }
    const rest = response.headers.get("X-Tolmek-Reply-Rest");
    const whole = Number(response.headers.get("X-Tolmek-Reply-Length"));
    if (rest && Number.isSafeInteger(whole) && whole > 0) {
      const ask = (from) => {
        const asked = fetch(`${base}host/replyPart?id=${encodeURIComponent(rest)}&from=${from}`, {
          method: "POST",
          headers: secret ? { "X-Tolmek-Token": secret } : {},
          cache: "no-store",
          credentials: "omit",
        });
        // Not waited for when reading the part before fails.
        asked.catch(() => undefined);
        return asked;
      };
      let read = { bytes: await withRoomElsewhere(whole), length: 0 };
      for (let part = response; ; ) {
        const next = Number(part.headers.get("X-Tolmek-Reply-Next"));
        const asked = Number.isSafeInteger(next) && next > read.length && next < whole ? ask(next) : null;
        const had = read.length;
        read = await readInto(part, read.bytes, had);
        if (read.length === had || read.length >= whole) break;
        if (asked && read.length !== next) throw new Error("reply part of another length than told");
        part = await (asked ?? ask(read.length));
        if (!part.ok || !part.body) throw new Error(`reply part refused (${part.status})`);
      }
      if (read.length !== whole) throw new Error("reply of another length than told");
      mark("tolmek:reply-read");
      return read.bytes.subarray(0, read.length);
    }
    const told = Number(response.headers.get("Content-Length"));
    const read = await readInto(response, Number.isSafeInteger(told) && told > 0 ? withRoom(told) : null, 0);
    mark("tolmek:reply-read");
    return read.bytes.subarray(0, read.length);
  };

  const startsWith = (bytes, head) => bytes.byteLength >= head.byteLength && head.every((byte, index) => bytes[index] === byte);

  // In a browser tab a large byte body goes as a Blob: the browser then hands it to the network
  // without copying it again on the page's thread, which held the page up for seconds with the
  // storage snapshot of large books. The window sends it as it is.
  const largeBody = (body) => (served && isBytes(body) && body.byteLength > 1 << 20 ? new Blob([body]) : body);

  // The envelope of a success as the host writes it: this head, the value's JSON text, and "}".
  const VALUE_HEAD = '{"ok":true,"value":';
  const VALUE_HEAD_BYTES = new TextEncoder().encode(VALUE_HEAD);
  const CLOSE_BRACE = 0x7d;

  // With `reply` "ignore" the reply of a success is not read; with "text" a success gives its
  // value's JSON text as it came, unparsed (the page reads a value as large as the books a slice
  // at a time); with "bytes" that text's UTF-8 bytes, not even decoded (a Uint8Array over them,
  // with room behind them in its buffer); anything else (and every failure) is read as the
  // envelope it is.
  const post = async (path, { body, headers }, reply = "value") => {
    const ignoreReply = reply === "ignore";
    let response;
    if (reply === "bytes") mark("tolmek:reply-asked");
    try {
      response = await fetch(base + path, {
        method: "POST",
        headers: {
          ...headers,
          ...(secret ? { "X-Tolmek-Token": secret } : {}),
          "X-Tolmek-Accept": "bytes",
          // The window hands a large reply read as bytes over in parts (see `replyBytes`).
          ...(reply === "bytes" && !served ? { "X-Tolmek-Reply-Parts": "1" } : {}),
        },
        body: largeBody(body),
        cache: "no-store",
        credentials: "omit",
      });
    } catch (error) {
      throw `TOLMEK host unreachable: ${String(error)}`;
    }
    // A reply that is a list of bytes comes as the bytes themselves, and the page gets them as a
    // Uint8Array: a JavaScript array of ten million numbers takes longer to build than the whole
    // trip, and every reader of file bytes wants the bytes anyway.
    if (response.ok && response.headers.get("X-Tolmek-Reply") === "bytes") {
      return new Uint8Array(await response.arrayBuffer());
    }
    let envelope;
    try {
      if (ignoreReply && response.ok && response.body) {
        envelope = await ignoredReply(response);
        if (envelope === undefined) return undefined;
      } else if (reply === "bytes" && response.ok) {
        const bytes = await replyBytes(response);
        if (startsWith(bytes, VALUE_HEAD_BYTES) && bytes[bytes.byteLength - 1] === CLOSE_BRACE) {
          return bytes.subarray(VALUE_HEAD_BYTES.byteLength, bytes.byteLength - 1);
        }
        envelope = JSON.parse(new TextDecoder().decode(bytes));
      } else {
        const text = await replyText(response);
        if (reply === "text" && response.ok && text.startsWith(VALUE_HEAD) && text.endsWith("}")) {
          return text.slice(VALUE_HEAD.length, -1);
        }
        envelope = JSON.parse(text);
      }
    } catch {
      throw `TOLMEK host answered ${response.status} without an envelope`;
    }
    if (envelope && envelope.ok === true) return envelope.value;
    throw envelope && typeof envelope.error === "string" ? envelope.error : JSON.stringify(envelope && envelope.error);
  };

  const host = Object.freeze({
    // With `options.ignoreReply` the promise resolves with nothing once the command succeeded;
    // with `options.replyAsText` it resolves with the reply's JSON text, not parsed; with
    // `options.replyAsBytes` with that text's UTF-8 bytes;
    // `options.argsJson` is the argument record written as JSON text already (a string, or its
    // UTF-8 bytes), sent as it is.
    invoke(command, args, options) {
      const path = `invoke/${encodeURIComponent(String(command))}`;
      const reply =
        options && options.ignoreReply ? "ignore" : options && options.replyAsBytes ? "bytes" : options && options.replyAsText ? "text" : "value";
      if (options && (typeof options.argsJson === "string" || isBytes(options.argsJson))) {
        return post(path, { body: options.argsJson, headers: { "Content-Type": "application/json" } }, reply);
      }
      // Raw bytes in place of an argument record reach the host as such (and are refused there).
      if (isBytes(args)) return post(path, { body: asUint8(args), headers: { "Content-Type": "application/octet-stream" } }, reply);
      return post(path, encodeCall(args), reply);
    },
    assetUrl(absolutePath) {
      return new URL(`${base}asset/${encodeURIComponent(String(absolutePath))}`, location.href).href;
    },
    // True where an address of `assetUrl` loads only through `readAsset` (the serve mode); in the
    // window an <img> or a fetch of it works as it is.
    assetsByReading: served,
    // The bytes behind an address of `assetUrl` (of this host only: the token goes nowhere else),
    // as a Blob of the served media type; rejects with a text when the host refuses or has no file.
    async readAsset(address) {
      const url = new URL(String(address), location.href);
      const own = new URL(`${base}asset/`, location.href);
      if (url.origin !== own.origin || !url.pathname.startsWith(own.pathname)) throw "Keine Datei dieses TOLMEK-Hosts.";
      let response;
      try {
        response = await fetch(url.href, {
          headers: secret ? { "X-Tolmek-Token": secret } : {},
          cache: "no-store",
          credentials: "omit",
        });
      } catch (error) {
        throw `TOLMEK host unreachable: ${String(error)}`;
      }
      if (!response.ok) throw `Datei konnte nicht geladen werden (${response.status}).`;
      return response.blob();
    },
    pickFolder(title) {
      return post("host/pickFolder", encodeCall({ title: String(title ?? "") }));
    },
    openPath(path) {
      return post("host/openPath", encodeCall({ path: String(path) })).then(() => undefined);
    },
    openUrl(url) {
      return post("host/openUrl", encodeCall({ url: String(url) })).then(() => undefined);
    },
    writeDownload(name, bytes) {
      const data = isBytes(bytes) ? asUint8(bytes) : Uint8Array.from(bytes);
      const headers = { "Content-Type": "application/octet-stream" };
      return post(`host/writeDownload?name=${encodeURIComponent(String(name))}`, { body: data, headers });
    },
  });

  Object.defineProperty(window, "__TOLMEK__", { value: host, enumerable: false, writable: false, configurable: false });
})();
