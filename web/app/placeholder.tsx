// A screen whose feature is not in this version yet.
export function Placeholder({ title }: { title: string }) {
  return (
    <div className="flex h-full items-center justify-center p-8 text-center" data-testid="placeholder">
      <div>
        <h1 className="text-lg font-semibold">{title}</h1>
        <p className="mt-2 text-sm text-muted-foreground">This part of Norvane isn't available in this version yet.</p>
      </div>
    </div>
  );
}
