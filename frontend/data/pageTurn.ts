// Work done a slice at a time gives the page its turn between the slices: a task queued behind
// whatever waits (input, drawing). A message to a channel of its own rather than a timer: timers
// nested this deep are held back a few milliseconds each time, which adds up over thousands of
// slices while big books open.

/** Calls `callback` in a task of its own, after what the page has waiting. */
export function onNextTurn(callback: () => void): void {
  if (typeof MessageChannel === "undefined") {
    setTimeout(callback, 0);
    return;
  }
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    callback();
  };
  channel.port2.postMessage(null);
}

/** Resolves in a task of its own, after what the page has waiting. */
export function nextTurn(): Promise<void> {
  return new Promise((done) => onNextTurn(done));
}

/** The longest wait for a frame in `afterNextFrame`: a hidden page draws none. */
const FRAME_WAIT_LIMIT_MS = 100;

/**
 * Resolves in a task of its own once the page has drawn its next frame (what was rendered before
 * is on screen), or after a tenth of a second when it draws none.
 */
export function afterNextFrame(): Promise<void> {
  return new Promise((done) => {
    let settled = false;
    const finish = () => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      onNextTurn(done);
    };
    const timer = setTimeout(finish, FRAME_WAIT_LIMIT_MS);
    if (typeof requestAnimationFrame === "function") requestAnimationFrame(finish);
  });
}
