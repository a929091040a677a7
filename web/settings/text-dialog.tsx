// A dialog showing a plain text file from the app's own folder, loaded when opened.
import { useQuery } from "@tanstack/react-query";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from "@/app/kit/dialog";

export interface TextDialogProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: string;
  description: string;
  url: string;
  failure: string;
}

export function TextDialog({ open, onOpenChange, title, description, url, failure }: TextDialogProps) {
  const file = useQuery({
    queryKey: ["text-file", url],
    enabled: open,
    retry: false,
    staleTime: Infinity,
    queryFn: async ({ signal }) => {
      const res = await fetch(url, { signal });
      if (!res.ok) throw new Error(`Status ${res.status}`);
      return res.text();
    },
  });
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>
        <pre className="max-h-[60vh] overflow-auto rounded-md border border-border bg-muted p-3 font-mono text-xs whitespace-pre-wrap">
          {file.isError ? failure : file.data ?? "Loading..."}
        </pre>
      </DialogContent>
    </Dialog>
  );
}
