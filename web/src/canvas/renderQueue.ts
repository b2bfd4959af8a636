// The canvas's render reads, a few at a time. A page of thousands of frames asks for all their
// renders at once; the browser keeps every request it has not sent yet in its own books, and
// each new one then costs more (3 ms apiece on the main thread at 2,000), while it sends no more
// than six to one address at a time anyway. Waiting here instead costs nothing, and keeps
// connections free for the page's other reads.
export const rendersAtOnce = 4;

export interface Queue {
  // Runs `read` once fewer than the queue's limit are running; a read whose signal is aborted
  // while it waits never runs and rejects with the signal's reason.
  run<T>(read: () => Promise<T>, signal?: AbortSignal): Promise<T>;
}

export function makeQueue(most: number): Queue {
  let running = 0;
  const waiting: (() => void)[] = [];
  const next = () => {
    while (running < most && waiting.length > 0) waiting.shift()!();
  };
  return {
    run<T>(read: () => Promise<T>, signal?: AbortSignal): Promise<T> {
      return new Promise<T>((resolve, reject) => {
        const start = () => {
          signal?.removeEventListener("abort", drop);
          running++;
          read().then(resolve, reject).finally(() => {
            running--;
            next();
          });
        };
        const drop = () => {
          const i = waiting.indexOf(start);
          if (i >= 0) waiting.splice(i, 1);
          reject(signal!.reason);
        };
        if (signal?.aborted) return reject(signal.reason);
        signal?.addEventListener("abort", drop, { once: true });
        waiting.push(start);
        next();
      });
    },
  };
}

export const renderQueue = makeQueue(rendersAtOnce);
