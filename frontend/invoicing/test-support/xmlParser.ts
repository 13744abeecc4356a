// The received-e-invoice reader parses with the page's DOMParser. Unit tests that run in node and
// read XML lend it the one of jsdom, the same parser the DOM tests use.

import { createRequire } from "node:module";

interface JsdomModule {
  JSDOM: new (html: string) => { window: { DOMParser: typeof DOMParser } };
}

export function installXmlParser(): void {
  if (typeof globalThis.DOMParser !== "undefined") return;
  const { JSDOM } = createRequire(import.meta.url)("jsdom") as JsdomModule;
  globalThis.DOMParser = new JSDOM("").window.DOMParser;
}
