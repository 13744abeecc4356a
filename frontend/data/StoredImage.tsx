// An <img> of a stored file (or of any other address): see useShownAddress for the serve mode.
// While a stored file is read (and when it cannot be read) nothing is shown in its place.

import type { ImgHTMLAttributes } from "react";
import { needsReading } from "./hostBridge";
import { useShownAddress } from "./shownAddress";

export function StoredImage({ src, alt, ...rest }: ImgHTMLAttributes<HTMLImageElement> & { src: string | undefined }) {
  const shown = useShownAddress(src);
  if (shown === undefined && needsReading(src)) return null;
  return <img {...rest} src={shown} alt={alt} />;
}
