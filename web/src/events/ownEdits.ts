// Edits this page sends itself. The person who made one is looking at the canvas for its result,
// so the change it causes refreshes its frames at once instead of waiting out a coalesced burst
// that is meant for streams of changes from agents and other windows.
//
// An edit counts as this page's own from when it is sent until `settle` after its answer: the
// document event may arrive before or just after the answer.

export const ownSettle = 1000;

interface Own {
  inFlight: number;
  until: number;
}

const own = new Map<string, Own>();

const entry = (docId: string): Own => {
  let e = own.get(docId);
  if (!e) {
    e = { inFlight: 0, until: 0 };
    own.set(docId, e);
  }
  return e;
};

// Sends one edit of the document as this page's own; the clock is the event follower's.
export async function ownEdit<T>(docId: string, send: () => Promise<T>, now: () => number = Date.now): Promise<T> {
  const e = entry(docId);
  e.inFlight++;
  try {
    return await send();
  } finally {
    e.inFlight--;
    e.until = Math.max(e.until, now() + ownSettle);
  }
}

// Whether a change by the user seen now is likely this page's own.
export function expectingOwn(docId: string, now: number): boolean {
  const e = own.get(docId);
  return !!e && (e.inFlight > 0 || now <= e.until);
}

export function forgetOwnEdits(): void {
  own.clear();
}
