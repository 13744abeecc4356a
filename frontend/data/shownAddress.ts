// Showing a stored file in an <img> or a document. In the window and in the browser its address
// loads as it is; in the serve mode a stored file needs the session's token, which no <img> can
// send, so the file is read through the host's object and shown from a Blob address of its own.

import { useEffect, useState } from "react";
import { fetchStoredFile, needsReading } from "./hostBridge";

/**
 * The address under which the page shows a stored file: `address` itself where it loads as it
 * is, else a Blob address of the file once it has been read (revoked when the address changes or
 * the component goes); undefined while it is read, when it cannot be read, or without an address.
 */
export function useShownAddress(address: string | undefined): string | undefined {
  const reading = needsReading(address);
  const [read, setRead] = useState<{ address: string; shown: string | undefined } | null>(null);
  useEffect(() => {
    if (!reading || !address) return undefined;
    let active = true;
    let shown: string | undefined;
    fetchStoredFile(address).then(
      (blob) => {
        if (!active) return;
        shown = URL.createObjectURL(blob);
        setRead({ address, shown });
      },
      () => {
        if (active) setRead({ address, shown: undefined });
      },
    );
    return () => {
      active = false;
      if (shown) URL.revokeObjectURL(shown);
    };
  }, [address, reading]);
  if (!address) return undefined;
  if (!reading) return address;
  return read?.address === address ? read.shown : undefined;
}

function dataUrlOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error("unreadable"));
    reader.readAsDataURL(blob);
  });
}

const ENTITIES: Record<string, string> = { "&amp;": "&", "&quot;": '"', "&#39;": "'", "&lt;": "<", "&gt;": ">" };

/**
 * A document's HTML with every stored file it shows (`src="…"` of a stored file's address) put
 * in as a data URL, for a frame of its own that cannot read the host's files itself; the HTML
 * unchanged where nothing needs reading. A file that cannot be read stays as it was.
 */
export async function withStoredFilesInline(html: string): Promise<string> {
  const found = [...html.matchAll(/src="([^"]*)"/g)];
  let result = html;
  for (const [attribute, escaped] of found) {
    const address = escaped.replace(/&(amp|quot|#39|lt|gt);/g, (entity) => ENTITIES[entity] ?? entity);
    if (!needsReading(address)) continue;
    try {
      const inline = await dataUrlOf(await fetchStoredFile(address));
      result = result.split(attribute).join(`src="${inline}"`);
    } catch {
      // shown without it, as an <img> of an unreadable file would be
    }
  }
  return result;
}

/** `withStoredFilesInline` as a hook: the HTML to show, the given one until the files are in. */
export function useHtmlWithStoredFiles(html: string): string {
  const [inline, setInline] = useState<{ html: string; shown: string } | null>(null);
  useEffect(() => {
    let active = true;
    void withStoredFilesInline(html).then((shown) => {
      if (active && shown !== html) setInline({ html, shown });
    });
    return () => {
      active = false;
    };
  }, [html]);
  return inline?.html === html ? inline.shown : html;
}
