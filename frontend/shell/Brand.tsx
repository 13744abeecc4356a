// The product's logo and square mark (own artwork in public/).

export function BrandLogo({ compact = false }: { compact?: boolean }) {
  if (compact) return <BrandMark />;
  return <img className="brand-logo" src="/tolmek-logo.png" alt="TOLMEK - UStVA ohne Excel-Chaos" />;
}

export function BrandMark() {
  return <img className="brand-mark" src="/tolmek-mark.png" alt="" />;
}
