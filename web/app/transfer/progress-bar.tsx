// A thin progress bar of done out of total, labelled for assistive technology.
export function ProgressBar({ label, done, total }: { label: string; done: number; total: number }) {
  const share = total ? done / total : 0;
  return (
    <div role="progressbar" aria-label={label} aria-valuemin={0} aria-valuemax={1} aria-valuenow={share} className="h-1.5 overflow-hidden rounded-full bg-muted">
      <div className="h-full bg-primary" style={{ width: `${100 * share}%` }} />
    </div>
  );
}
