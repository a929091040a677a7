// The "Import notes" dialog: pick the files, review the plan and choose
// where it goes, then follow the import with its progress.

import { useRef, useState } from "react";
import { ChevronRight, Loader2 } from "lucide-react";
import { Button } from "@/app/kit/button";
import { ProgressBar } from "@/app/transfer/progress-bar";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { Input } from "@/app/kit/input";
import { cn } from "@/app/kit/cn";
import { toast } from "@/app/kit/toaster";
import { formatFileSize } from "@/app/format/file-size";
import { transferErrorText } from "@/content/transfer/errors";
import { inputFileFromBlob, type InputFile } from "@/content/transfer/input-file";
import { getPlatform } from "@/platform/use-session";
import { WARNING_LABELS, type ImportPlan, type ImportSource, type WarningCode } from "@/content/import/types";
import type { ImportPhase, ImportResult } from "@/content/import/execute";
import { importNotice, runImport, type ImportActionDeps, type ImportChoice } from "@/app/transfer/import-actions";

const SOURCES: { id: ImportSource; label: string; text: string }[] = [
  { id: "obsidian", label: "Obsidian", text: "Pick your vault folder or a ZIP of it. Wikilinks, embeds, and tags carry over." },
  {
    id: "notion",
    label: "Notion",
    text: "In Notion, use Export → Markdown & CSV (include subpages) and pick the ZIP. Notion's Markdown export flattens column layouts; to keep them, export as HTML.",
  },
  { id: "affine", label: "AFFiNE", text: "Export pages as Markdown or HTML from AFFiNE and pick the files or ZIP." },
  { id: "markdown", label: "Markdown / CSV", text: "Pick .md, .csv, or .zip files, including a previous Norvane export." },
];

const FILE_TYPES = ".zip,.md,.markdown,.csv,.html,.htm,image/*,application/pdf,audio/*,video/*";
const PHASES: Record<ImportPhase, string> = {
  structure: "Creating folders and databases",
  blobs: "Saving attached files",
  pages: "Importing page content",
};
const FOLDER_UNREADABLE = "The folder's files could not be read here. Pick a ZIP archive of the folder instead.";

/** Whether this engine's folder input can pick a folder (the desktop uses the system's folder dialog instead). */
const FOLDER_INPUT = typeof document !== "undefined" && "webkitdirectory" in document.createElement("input");

type Step =
  | { kind: "pick"; reading: boolean; error?: string }
  | { kind: "preview"; plan: ImportPlan; error?: string }
  | { kind: "importing"; plan: ImportPlan; phase: ImportPhase; done: number; total: number; cancelling: boolean };

export interface ImportDialogProps {
  deps: ImportActionDeps;
  /** The open workspace's name; without it only a new workspace can be chosen. */
  workspaceName?: string;
  /** Why the folder choice is not offered (a read-only workspace). */
  folderDisabledReason?: string;
  onClose(): void;
  onImported(result: ImportResult, kind: ImportChoice["kind"]): void;
}

function Summary({ plan }: { plan: ImportPlan }) {
  const s = plan.summary;
  const rows: [string, string][] = [
    ["Folders", String(s.folders)],
    ["Pages", String(s.pages)],
    ...(s.canvases > 0 ? ([["Canvases", String(s.canvases)]] as [string, string][]) : []),
    ["Databases", String(s.databases)],
    ["Database rows", String(s.rows)],
    ["Files", `${s.files} (${formatFileSize(s.fileBytes)})`],
  ];
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm" data-testid="import-summary">
      {rows.map(([label, value]) => (
        <div key={label} className="contents">
          <dt className="text-muted-foreground">{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function Warnings({ plan }: { plan: ImportPlan }) {
  const [open, setOpen] = useState(false);
  if (plan.warnings.length === 0) return null;
  const groups = new Map<WarningCode, string[]>();
  for (const w of plan.warnings) {
    const text = w.path && !w.path.startsWith("__") && !w.message.includes(w.path) ? `${w.path}: ${w.message}` : w.message;
    groups.set(w.code, [...(groups.get(w.code) ?? []), text]);
  }
  return (
    <div className="text-sm">
      <button type="button" className="flex items-center gap-1 font-medium" aria-expanded={open} onClick={() => setOpen(!open)}>
        <ChevronRight className={cn("size-4 transition-transform", open && "rotate-90")} />
        Warnings
      </button>
      {open ? (
        <div className="mt-2 max-h-48 space-y-2 overflow-y-auto">
          {[...groups].map(([code, messages]) => (
            <div key={code}>
              <div className="font-medium">
                {WARNING_LABELS[code]} ({messages.length})
              </div>
              <ul className="list-disc pl-5 text-muted-foreground">
                {messages.map((m, i) => (
                  <li key={i}>{m}</li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function ImportDialog({ deps, workspaceName, folderDisabledReason, onClose, onImported }: ImportDialogProps) {
  const [source, setSource] = useState<ImportSource>("markdown");
  const [step, setStep] = useState<Step>({ kind: "pick", reading: false });
  const folderAllowed = workspaceName !== undefined && !folderDisabledReason;
  const [destination, setDestination] = useState<ImportChoice["kind"]>(folderAllowed ? "folder" : "new-workspace");
  const [name, setName] = useState("");
  const abort = useRef<AbortController | null>(null);
  const filesInput = useRef<HTMLInputElement>(null);
  const folderInput = useRef<HTMLInputElement>(null);
  const importing = step.kind === "importing";

  const plan = async (inputs: InputFile[]) => {
    setStep({ kind: "pick", reading: true });
    try {
      const { planImport } = await import("@/content/import/plan");
      const plan = await planImport(source, inputs);
      setName(plan.rootName);
      setStep({ kind: "preview", plan });
    } catch (error) {
      setStep({ kind: "pick", reading: false, error: transferErrorText(error) });
    }
  };

  const read = async (list: FileList | null, folder = false) => {
    const files = [...(list ?? [])];
    if (files.length === 0) return;
    // An engine that offers the folder input but hands over the folder as one file without its contents.
    if (folder && files.every((f) => !f.webkitRelativePath)) {
      setStep({ kind: "pick", reading: false, error: FOLDER_UNREADABLE });
      return;
    }
    await plan(files.map((f) => inputFileFromBlob(f)));
  };

  const pickFolder = getPlatform()?.pickFolder;
  const chooseFolder = async () => {
    if (!pickFolder) return folderInput.current?.click();
    setStep({ kind: "pick", reading: true });
    let files;
    try {
      files = await pickFolder();
    } catch (error) {
      setStep({ kind: "pick", reading: false, error: transferErrorText(error) });
      return;
    }
    if (files === null) setStep({ kind: "pick", reading: false });
    else await plan(files);
  };

  const start = async (plan: ImportPlan) => {
    const controller = new AbortController();
    abort.current = controller;
    setStep({ kind: "importing", plan, phase: "structure", done: 0, total: 0, cancelling: false });
    try {
      const result = await runImport(deps, plan, { kind: destination, name }, {
        signal: controller.signal,
        onProgress: ({ phase, done, total }) =>
          setStep((s) => (s.kind === "importing" ? { ...s, phase, done, total } : s)),
      });
      const notice = importNotice(result);
      const show = result.cancelled ? toast : toast.success;
      show(notice.title, notice.description ? { description: notice.description } : undefined);
      onClose();
      onImported(result, destination);
    } catch (error) {
      setStep({ kind: "preview", plan, error: transferErrorText(error) });
    } finally {
      abort.current = null;
    }
  };

  const guard = (event: Event) => {
    if (importing) event.preventDefault();
  };
  const description =
    step.kind === "pick"
      ? "Choose where your notes come from and pick a ZIP archive, files, or a folder."
      : step.kind === "preview"
        ? "Review what will be imported and choose where to put it."
        : "Importing your notes into Norvane.";

  return (
    <Dialog open onOpenChange={(open) => !open && !importing && onClose()}>
      <DialogContent className="max-w-lg" showCloseButton={!importing} onEscapeKeyDown={guard} onInteractOutside={guard} onPointerDownOutside={guard}>
        <DialogHeader>
          <DialogTitle>Import notes</DialogTitle>
          <DialogDescription>{description}</DialogDescription>
        </DialogHeader>

        {step.kind === "pick" ? (
          <>
            <div role="radiogroup" aria-label="Import source" className="space-y-2">
              {SOURCES.map((s) => (
                <label
                  key={s.id}
                  className={cn("flex cursor-pointer gap-3 rounded-lg border p-3 text-sm", source === s.id && "border-primary")}
                >
                  <input type="radio" name="import-source" value={s.id} checked={source === s.id} onChange={() => setSource(s.id)} />
                  <span>
                    <span className="block font-medium">{s.label}</span>
                    <span className="block text-muted-foreground">{s.text}</span>
                  </span>
                </label>
              ))}
            </div>
            <input
              ref={filesInput}
              type="file"
              multiple
              accept={FILE_TYPES}
              className="hidden"
              data-testid="import-files-input"
              onChange={(e) => {
                void read(e.target.files);
                e.target.value = "";
              }}
            />
            <input
              ref={(el) => {
                folderInput.current = el;
                el?.setAttribute("webkitdirectory", "");
              }}
              type="file"
              className="hidden"
              data-testid="import-folder-input"
              onChange={(e) => {
                void read(e.target.files, true);
                e.target.value = "";
              }}
            />
            {step.error ? (
              <p role="alert" className="text-sm text-destructive">
                {step.error}
              </p>
            ) : null}
            <DialogFooter>
              <Button variant="secondary" onClick={onClose}>
                Cancel
              </Button>
              {pickFolder || FOLDER_INPUT ? (
                <Button variant="secondary" disabled={step.reading} onClick={() => void chooseFolder()}>
                  Pick folder
                </Button>
              ) : null}
              <Button disabled={step.reading} onClick={() => filesInput.current?.click()}>
                {step.reading ? "Reading files…" : "Pick files or ZIP"}
              </Button>
            </DialogFooter>
          </>
        ) : null}

        {step.kind === "preview" ? (
          <>
            <Summary plan={step.plan} />
            <Warnings plan={step.plan} />
            <div role="radiogroup" aria-label="Destination" className="space-y-2 text-sm">
              <label className={cn("flex gap-3 rounded-lg border p-3", !folderAllowed && "opacity-50")}>
                <input
                  type="radio"
                  name="import-destination"
                  checked={destination === "folder"}
                  disabled={!folderAllowed}
                  onChange={() => setDestination("folder")}
                />
                <span>
                  <span className="block font-medium">{`New folder in “${workspaceName ?? ""}”`}</span>
                  <span className="block text-muted-foreground">{folderDisabledReason ?? "Keeps everything in one top-level folder"}</span>
                </span>
              </label>
              <label className="flex gap-3 rounded-lg border p-3">
                <input type="radio" name="import-destination" checked={destination === "new-workspace"} onChange={() => setDestination("new-workspace")} />
                <span>
                  <span className="block font-medium">New workspace</span>
                  <span className="block text-muted-foreground">Creates a separate local workspace</span>
                </span>
              </label>
            </div>
            <label className="block space-y-1.5 text-sm">
              <span className="font-medium">{destination === "folder" ? "Folder name" : "Workspace name"}</span>
              <Input value={name} onChange={(e) => setName(e.target.value)} aria-label={destination === "folder" ? "Folder name" : "Workspace name"} />
            </label>
            {step.error ? (
              <p role="alert" className="text-sm text-destructive">
                {step.error}
              </p>
            ) : null}
            <DialogFooter>
              <Button variant="secondary" onClick={() => setStep({ kind: "pick", reading: false })}>
                Back
              </Button>
              <Button variant="secondary" onClick={onClose}>
                Cancel
              </Button>
              <Button
                disabled={step.plan.nodes.length === 0 && step.plan.blobs.length === 0}
                onClick={() => void start(step.plan)}
              >
                Import
              </Button>
            </DialogFooter>
          </>
        ) : null}

        {step.kind === "importing" ? (
          <>
            <div className="space-y-2 text-sm">
              <div className="flex items-center gap-2">
                <Loader2 className="size-4 animate-spin" />
                <span>{step.cancelling ? "Cancelling…" : "Importing…"}</span>
                <span className="ml-auto text-muted-foreground">
                  {step.done} / {step.total}
                </span>
              </div>
              <div className="text-muted-foreground">{PHASES[step.phase]}</div>
              <ProgressBar label="Import progress" done={step.done} total={step.total} />
            </div>
            <DialogFooter>
              <Button
                variant="secondary"
                disabled={step.cancelling}
                onClick={() => {
                  abort.current?.abort();
                  setStep({ ...step, cancelling: true });
                }}
              >
                Cancel
              </Button>
            </DialogFooter>
          </>
        ) : null}
      </DialogContent>
    </Dialog>
  );
}
