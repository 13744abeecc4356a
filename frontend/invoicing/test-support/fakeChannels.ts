// Output channels that keep what the outputs hand over, for the tests of the invoice outputs: saved
// files, mail drafts (their delay is run at once) and the notices in order.

import type { OutputChannels, OutputContext } from "../invoiceOutputs";
import type { InvoicingData, SenderProfile } from "../../data/invoicingTypes";
import type { CreditNoteContext } from "../creditNotes";

export interface SavedFile {
  name: string;
  content: string | Uint8Array;
  mediaType?: string;
}

export interface FakeChannels extends OutputChannels {
  files: SavedFile[];
  mails: Array<{ recipient: string; subject: string; body: string }>;
  delays: number[];
  /** False makes every save fail, as a refused Downloads command does. */
  saves: boolean;
  /** False makes every mail draft fail to open (it is still recorded). */
  mailOpens: boolean;
}

export function fakeChannels(now = new Date("2026-05-31T10:00:00Z")): FakeChannels {
  const channels: FakeChannels = {
    files: [],
    mails: [],
    delays: [],
    saves: true,
    mailOpens: true,
    saveText: async (name, text, mediaType) => {
      if (channels.saves) channels.files.push({ name, content: text, mediaType });
      return channels.saves;
    },
    saveBinary: async (name, bytes, mediaType) => {
      if (channels.saves) channels.files.push({ name, content: bytes, mediaType });
      return channels.saves;
    },
    openMail: async (recipient, subject, body) => {
      channels.mails.push({ recipient, subject, body });
      return channels.mailOpens;
    },
    later: (action, ms) => {
      channels.delays.push(ms);
      action();
    },
    now: () => now,
  };
  return channels;
}

export interface Harness {
  channels: FakeChannels;
  notices: string[];
  data: () => InvoicingData;
  context: CreditNoteContext & OutputContext;
  /** How often the data was written. */
  writes: () => number;
}

/** A context whose data lives in the harness; `storeFails` makes every write fail. */
export function harness(initial: InvoicingData, sender: SenderProfile, options: { storeFails?: boolean } = {}): Harness {
  const channels = fakeChannels();
  const notices: string[] = [];
  let data = initial;
  let writes = 0;
  return {
    channels,
    notices,
    data: () => data,
    writes: () => writes,
    context: {
      sender,
      channels,
      notice: (text) => notices.push(text),
      readData: () => data,
      setData: (change) => {
        if (options.storeFails) return false;
        data = typeof change === "function" ? change(data) : change;
        writes += 1;
        return true;
      },
    },
  };
}
