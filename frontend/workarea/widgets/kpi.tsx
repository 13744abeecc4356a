// Key-figure tiles and the VAT donut, with the counting animation: a figure counts up from 0 over
// 0.6 s along an ease-out curve each time it changes, unless the system asks for reduced motion.

import { useEffect, useState } from "react";
import { formatMoney, round2 } from "../../data/money";
import type { DonutSegment } from "../figures";
import { HelpTip, type Tone } from "./basics";

export type KpiFormat = "currency" | "integer";
export type KpiSize = "default" | "dashboard";

const ANIMATION_MS = 600;

export function formatKpiNumber(value: number, format: KpiFormat = "currency"): string {
  return format === "integer" ? String(Math.round(value)) : formatMoney(value);
}

export function prefersReducedMotion(): boolean {
  return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** The share of the way at time t (0 to 1) of the ease-out curve. */
export function easeOut(t: number): number {
  const clamped = Math.min(1, Math.max(0, t));
  return 1 - (1 - clamped) ** 3;
}

/** The value to show of a number that counts up from 0; the number itself when not animating. */
export function useAnimatedNumber(target: number, animate: boolean): number {
  const [reduced] = useState(prefersReducedMotion);
  const running = animate && !reduced;
  const [frame, setFrame] = useState<{ target: number; value: number }>({ target: running ? Number.NaN : target, value: target });

  useEffect(() => {
    if (!running || typeof requestAnimationFrame !== "function") return;
    let handle = 0;
    let start: number | undefined;
    const tick = (time: number) => {
      start ??= time;
      const t = (time - start) / ANIMATION_MS;
      setFrame({ target, value: target * easeOut(t) });
      if (t < 1) handle = requestAnimationFrame(tick);
    };
    handle = requestAnimationFrame(tick);
    // A window that is still coming up may hold its display frames back for seconds; the final
    // figure is shown on time all the same.
    const last = setTimeout(() => {
      cancelAnimationFrame(handle);
      setFrame({ target, value: target });
    }, ANIMATION_MS + 50);
    return () => {
      cancelAnimationFrame(handle);
      clearTimeout(last);
    };
  }, [running, target]);

  if (!running) return target;
  // Until the first frame of a new number, the count starts at 0.
  return frame.target === target ? frame.value : 0;
}

interface KpiNumberProps {
  number?: number;
  format?: KpiFormat;
  animate?: boolean;
}

function KpiValue({ value, number, format, animate = false }: KpiNumberProps & { value: string }) {
  const shown = useAnimatedNumber(number ?? 0, animate && number !== undefined);
  if (number === undefined || !animate) return <>{value}</>;
  return <>{formatKpiNumber(shown, format)}</>;
}

/** The info mark in the corner of a tile. */
function KpiHelp({ text }: { text: string }) {
  return (
    <span className="wa-kpi-help">
      <HelpTip text={text} />
    </span>
  );
}

export interface KpiTileProps extends KpiNumberProps {
  label: string;
  value: string;
  tone?: Tone;
  help?: string;
  size?: KpiSize;
}

export function KpiTile({ label, value, tone = "ink", help, number, format, animate, size = "default" }: KpiTileProps) {
  return (
    <div className={`wa-kpi wa-kpi-${size} wa-tone-${tone}`} role="group" aria-label={label}>
      {help && <KpiHelp text={help} />}
      <div className="wa-kpi-badge">
        <span className="wa-kpi-value">
          <KpiValue value={value} number={number} format={format} animate={animate} />
        </span>
      </div>
      <span className="wa-kpi-label">{label}</span>
    </div>
  );
}

export interface KpiDonutProps extends KpiNumberProps {
  label: string;
  value: string;
  segments: readonly DonutSegment[];
  help?: string;
  size?: KpiSize;
}

/** The ring's colours by share, starting at the top; light grey without a segment. */
export function donutGradient(segments: readonly DonutSegment[]): { background: string; shares: number[] } {
  const shown = segments.filter((segment) => segment.value > 0);
  const total = round2(shown.reduce((sum, segment) => sum + segment.value, 0));
  if (shown.length === 0 || total <= 0) return { background: "#e2e8f0", shares: [] };
  let angle = 0;
  const stops: string[] = [];
  const shares: number[] = [];
  const degrees = (value: number) => `${Math.round(value * 100) / 100}deg`;
  shown.forEach((segment, index) => {
    const share = segment.value / total;
    // The last segment closes the ring, whatever the rounding of the shares.
    const end = index === shown.length - 1 ? 360 : angle + share * 360;
    stops.push(`${segment.color} ${degrees(angle)} ${degrees(end)}`);
    shares.push(share);
    angle = end;
  });
  return { background: `conic-gradient(${stops.join(", ")})`, shares };
}

export function KpiDonut({ label, value, segments, help, number, format, animate, size = "default" }: KpiDonutProps) {
  const shown = segments.filter((segment) => segment.value > 0);
  const { background, shares } = donutGradient(shown);
  let angle = 0;
  const bubbles = shown.map((segment, index) => {
    const middle = angle + (shares[index] * 360) / 2;
    angle += shares[index] * 360;
    return { segment, middle, percent: Math.round(shares[index] * 100) };
  });
  return (
    <div className={`wa-kpi wa-kpi-${size} wa-kpi-donut`} role="group" aria-label={label}>
      {help && <KpiHelp text={help} />}
      <div className="wa-donut" style={{ background }}>
        <div className="wa-donut-hole">
          <span className="wa-kpi-value">
            <KpiValue value={value} number={number} format={format} animate={animate} />
          </span>
        </div>
        {shown.length > 1 &&
          bubbles.slice(0, 3).map(({ segment, middle, percent }) => {
            const radians = ((middle - 90) * Math.PI) / 180;
            return (
              <span
                key={segment.label}
                className={`wa-donut-bubble wa-donut-bubble-${segment.tone}`}
                style={{ left: `${50 + 50 * Math.cos(radians)}%`, top: `${50 + 50 * Math.sin(radians)}%` }}
              >
                {segment.label} {percent}%
              </span>
            );
          })}
      </div>
      <span className="wa-kpi-label">{label}</span>
    </div>
  );
}
