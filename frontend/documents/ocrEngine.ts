// Character recognition of one image with the bundled engine and its German and English language
// data. Each call starts an engine, uses it once and stops it, so no engine (and none of its
// memory, a few hundred megabytes while it runs) outlives the reading of one file.

import { libraryAssetUrl } from "./libraryAssets";

const OCR_LANGUAGES = "deu+eng";

/** The recognised text of the image (not yet normalised); rejects when the engine cannot start or fails. */
export async function recognizeImageText(image: Blob): Promise<string> {
  const tesseract = await import("tesseract.js");
  const { createWorker, OEM } = (tesseract as unknown as { default?: typeof tesseract }).default ?? tesseract;
  let reportFailure: (reason: unknown) => void = () => {};
  // The engine reports a failed start (for example missing language data) only through its error
  // handler; without this race the returned promise would never settle.
  const failure = new Promise<never>((_resolve, reject) => {
    reportFailure = reject;
  });
  const starting = createWorker(OCR_LANGUAGES, OEM.LSTM_ONLY, {
    workerPath: libraryAssetUrl("ocr/worker.min.js"),
    corePath: libraryAssetUrl("ocr/tesseract-core-simd-lstm.js"),
    langPath: libraryAssetUrl("ocr/lang"),
    gzip: false,
    cacheMethod: "none",
    workerBlobURL: false,
    logger: () => {},
    errorHandler: (reason: unknown) => reportFailure(reason),
  });
  starting.catch(() => {});
  const worker = await Promise.race([starting, failure]);
  try {
    const result = await Promise.race([worker.recognize(image), failure]);
    return result.data.text ?? "";
  } finally {
    await worker.terminate();
  }
}
