// The root route: the store gate around the matched screen, and the
// page-wide bridges and notices.
import { Outlet, useRouteContext } from "@tanstack/react-router";
import { Toaster } from "@/app/kit/toaster";
import { useMediaQuery } from "@/app/kit/observable";
import { StoreGate } from "@/app/store-gate";
import { useDropBridge, useLinkInterceptor, useWindowBridge } from "@/app/root-bridges";
import { useServerInfoRefresh } from "@/app/server-info-query";
import { UpdateNotice } from "@/app/updates/update-notice";

export function Root() {
  const { boot } = useRouteContext({ from: "__root__" });
  useWindowBridge();
  useLinkInterceptor();
  useDropBridge();
  useServerInfoRefresh();
  const narrow = useMediaQuery("(max-width: 767px)");
  return (
    <>
      <StoreGate boot={boot}>
        <Outlet />
        <UpdateNotice />
      </StoreGate>
      <Toaster position={narrow ? "top-center" : "bottom-right"} />
    </>
  );
}
