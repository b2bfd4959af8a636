// Until when each document's reveals are scheduled: a later batch starts after the earlier ones,
// and a frame keeps its hidden elements while its document is busy.
export class BusyRegistry {
  private until = new Map<string, number>();

  // Keeps the later time.
  set(docId: string, until: number): void {
    if (until > (this.until.get(docId) ?? -Infinity)) this.until.set(docId, until);
  }

  remaining(docId: string, now: number): number {
    return Math.max(0, (this.until.get(docId) ?? 0) - now);
  }
}

export const busy = new BusyRegistry();

// The remaining busy time of a document now, for the frames.
export const remainingBusy = (docId: string): number => busy.remaining(docId, Date.now());
