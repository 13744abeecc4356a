// Company logos: a picked image becomes the text kept in `logoDataUrl` (the stored file's address
// on the desktop, else a data URL scaled down to fit 640 by 260 pixels), and logos kept as data
// URLs too large for the browser storage move into the desktop's data folder.

import { isOversizedLogo } from "./appDataStore";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { isDesktopApp } from "./hostBridge";
import { getStorageService } from "./storageService";
import { fileBytes, isAssetUrl, mediaTypeOf, type StorageService } from "./storedFiles";
import type { AppData, CompanyProfile } from "./types";

const MAX_WIDTH = 640;
const MAX_HEIGHT = 260;
const WEBP_QUALITY = 0.82;

/** The size a logo is drawn at: scaled to fit 640 by 260 pixels, never enlarged, each side at least 1. */
export function logoSize(width: number, height: number): { width: number; height: number } {
  const factor = Math.min(1, MAX_WIDTH / width, MAX_HEIGHT / height);
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)) };
}

async function readAsDataUrl(file: File): Promise<string> {
  try {
    return `data:${mediaTypeOf(file)};base64,${bytesToBase64(await fileBytes(file))}`;
  } catch {
    throw new Error("Logo konnte nicht gelesen werden.");
  }
}

function drawScaled(image: ImageBitmap): string {
  const canvas = document.createElement("canvas");
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Logo konnte nicht vorbereitet werden.");
  try {
    const size = logoSize(image.width, image.height);
    canvas.width = size.width;
    canvas.height = size.height;
    context.drawImage(image, 0, 0, size.width, size.height);
    const webp = canvas.toDataURL("image/webp", WEBP_QUALITY);
    // A platform that cannot write WebP answers with PNG or an empty data URL.
    if (webp.startsWith("data:image/webp")) return webp;
    const png = canvas.toDataURL("image/png");
    if (!png.startsWith("data:image/png")) throw new Error("no PNG");
    return png;
  } catch {
    throw new Error("Logo konnte nicht verkleinert werden.");
  }
}

export const LOGO_NOT_AN_IMAGE = "Das Logo kann nicht als Bild angezeigt werden. Bitte eine Bilddatei (PNG, JPEG, WebP oder SVG) wählen.";
export const LOGO_TOO_LARGE = "Das Logo ist zu groß für den Browser-Speicher. Bitte ein kleineres Bild wählen.";

/** Whether the browser can show the file as an image: it decodes in an image element. */
export async function browserCanShowImage(file: File): Promise<boolean> {
  if (typeof Image === "undefined" || typeof URL.createObjectURL !== "function") return false;
  const address = URL.createObjectURL(file);
  try {
    const image = new Image();
    image.src = address;
    await image.decode();
    return true;
  } catch {
    return false;
  } finally {
    URL.revokeObjectURL(address);
  }
}

/**
 * The `logoDataUrl` text of a picked image: the stored file's address when the data folder took
 * it, else the image scaled down as a data URL (the file whole when it does not decode into a
 * bitmap, as a vector image may not). Throws with a German message, before anything is stored,
 * for a file the browser cannot show as an image, and for a data URL beyond the storage's logo
 * limit, which the next write would silently drop.
 */
export async function prepareLogo(
  file: File,
  service: StorageService = getStorageService(),
  canShow: (file: File) => Promise<boolean> = browserCanShowImage,
): Promise<string> {
  if (!(await canShow(file))) throw new Error(LOGO_NOT_AN_IMAGE);
  const stored = await service.saveFile(file, "logo").catch(() => null);
  if (stored && isAssetUrl(stored.dataUrl)) return stored.dataUrl;
  const dataUrl = await scaledOrWhole(file);
  if (isOversizedLogo(dataUrl)) throw new Error(LOGO_TOO_LARGE);
  return dataUrl;
}

async function scaledOrWhole(file: File): Promise<string> {
  let image: ImageBitmap;
  try {
    image = await createImageBitmap(file);
  } catch {
    return readAsDataUrl(file);
  }
  try {
    return drawScaled(image);
  } finally {
    image.close();
  }
}

const IMAGE_EXTENSION = /\.(png|jpe?g|webp|gif|bmp|svg)$/i;

/** The file kept in a logo's data URL, named after `logoFileName`; null when the text is no data URL. */
export function logoFileFromDataUrl(dataUrl: string, logoFileName?: string): File | null {
  const match = /^data:([^,;]*)((?:;[^,;]*)*),(.*)$/s.exec(dataUrl);
  if (!match) return null;
  const type = match[1] || "image/png";
  const isBase64 = match[2].split(";").includes("base64");
  const bytes = isBase64 ? base64ToBytes(match[3]) : new TextEncoder().encode(decodeURIComponent(match[3]));
  let name = logoFileName?.trim() || "logo";
  if (!IMAGE_EXTENSION.test(name)) name += type === "image/webp" ? ".webp" : type === "image/jpeg" ? ".jpg" : ".png";
  return new File([bytes], name, { type });
}

/**
 * Inside the desktop window: the document with every oversized logo (company and businesses)
 * stored in the data folder and replaced by the stored file's address; nothing when no logo
 * changed. A logo that cannot be stored stays as it was.
 */
export async function migrateLogosToVault(
  data: AppData,
  service: StorageService = getStorageService(),
): Promise<AppData | undefined> {
  if (!isDesktopApp()) return undefined;
  // One run stores each logo once; later profiles with the same logo take the first address.
  const addresses = new Map<string, Promise<string | null>>();
  const storeLogo = async (dataUrl: string, fileName?: string): Promise<string | null> => {
    try {
      const file = logoFileFromDataUrl(dataUrl, fileName);
      if (!file) return null;
      const stored = await service.saveFile(file, "logo");
      return isAssetUrl(stored.dataUrl) ? stored.dataUrl : null;
    } catch {
      return null;
    }
  };
  let changed = false;
  const migrate = async <T extends CompanyProfile>(profile: T): Promise<T> => {
    const dataUrl = profile?.logoDataUrl;
    if (!isOversizedLogo(dataUrl)) return profile;
    let address = addresses.get(dataUrl);
    if (!address) {
      address = storeLogo(dataUrl, profile.logoFileName);
      addresses.set(dataUrl, address);
    }
    const stored = await address;
    if (!stored) return profile;
    changed = true;
    return { ...profile, logoDataUrl: stored };
  };
  const company = await migrate(data.company);
  const businesses = [];
  for (const business of data.businesses) businesses.push(await migrate(business));
  return changed ? { ...data, company, businesses } : undefined;
}
